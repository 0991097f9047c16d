// An action that reaches back into the routing for its table: the
// layering test must refuse it.
#include "api/action.h"
