#pragma once

// The operations the control action runs, in the order the replies list
// them. Only these words ever follow the runtime's name on a control
// command line.
inline constexpr const char *kControlOps[] = {"start", "stop", "restart"};

// true when `op` is one of kControlOps, compared exactly.
bool known_control_op(const char *op);
