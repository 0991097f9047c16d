// An engine reader that writes the reply itself instead of returning its
// values: the layering test must refuse it.
#include "reply/reply.h"
