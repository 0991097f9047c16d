#pragma once
// What every action shares is no action: including it is allowed.
