/*
 * Declares one action's entry point, which the sibling info.cpp includes so the layering test has
 * a reach into another action to refuse.
 */
#pragma once

/* A forward declaration is enough for the reference parameter below, so this header includes
   nothing. */
struct action_call;

void action_control(const action_call &call);
