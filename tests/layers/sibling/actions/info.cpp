// An action that reaches into another: the layering test must refuse it.
#include "actions/control.h"
