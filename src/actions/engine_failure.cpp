#include "actions/engine_failure.h"

#include <new>
#include <string>

#include "reply/reply.h"

namespace {

// Says why a command that ended well gave nothing to read.
constexpr char kUnreadableNote[] = "hullmon: the engine's output could not be read\n";

}  // namespace

void reply_engine_failure(FILE *out, int status, const command_output &result) {
    if (status == -1 || !result.errors) {
        reply_member(out, "text", nullptr);
        return;
    }
    if (status != 0) {
        reply_member(out, "text", result.errors.get(), result.errors_length);
        return;
    }
    std::string text;
    try {
        text.assign(result.errors.get(), result.errors_length);
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += kUnreadableNote;
    } catch (const std::bad_alloc &) {
        reply_member(out, "text", kUnreadableNote);  // the note alone needs no memory
        return;
    }
    reply_member(out, "text", text.data(), text.size());
}
