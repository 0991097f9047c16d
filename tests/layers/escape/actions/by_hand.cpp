// An action that escapes its own keys: the layering test must refuse it.
#include "reply/json_str.h"
