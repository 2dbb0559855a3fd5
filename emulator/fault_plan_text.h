#pragma once

#include "emulator/fault_plan.h"

#include <string>
#include <string_view>

// Fault plans written on a command line, one fault per text:
//   no-reply:<request>:<n>        the n-th request of a kind is lost
//   fail:<request>:<n>[:<text>]   ... is refused with the text
//   late:<request>:<n>:<ms>       ... is answered this many ms late
//   unplug:<request>:<n>          the module is unplugged at it
//   resend:<from>:<times>         Downloads from the from-th on answered 02
//   corrupt-upload:<n>            the n-th Upload reply has a wrong checksum
//   slow-write:<ms>               every Write Block reply leaves this much later
// Requests are named in lower case with dashes: model-name, update-mode-on,
// select-block, download, write-block, check-sum, upload, ...
// Adds the fault to the plan; false with a reason when the text is no fault.
bool AddFault(SFaultPlan& plan, std::string_view strFault, std::string& strError);
