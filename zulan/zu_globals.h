#pragma once

// The panel's process-wide objects, each built on first use and kept until the
// process ends.
namespace zu {

class zu_main_t;
class zu_agent_t;
class guard_api_t;

// Refuses re-entry from its own construction with switcher_except_t.
zu_main_t* zu_main();
// Built from the panel settings' AgentAddress at the first call.
zu_agent_t* agent();
// Built on the main object's file-monitor settings, which it keeps by reference.
guard_api_t* guard_api();

}  // namespace zu
