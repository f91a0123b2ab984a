// Placeholder; the reply editor work replaces it.
#include "console/replies.h"

namespace veltrano {

std::string AskText(ReplyContext&, std::string_view) { return {}; }
std::int16_t AskInteger(ReplyContext&, std::string_view) { return 1; }

}  // namespace veltrano
