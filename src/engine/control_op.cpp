/*
 * Looks an operation word up in kControlOps by exact comparison.
 */
#include "engine/control_op.h"

#include <cstring>

bool known_control_op(const char *op) {
    for (const char *known : kControlOps)
        if (std::strcmp(op, known) == 0) return true;
    return false;
}
