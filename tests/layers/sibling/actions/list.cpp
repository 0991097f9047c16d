#include "actions/action_call.h"
