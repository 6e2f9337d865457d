// callback page; its controls arrive with the page itself.
#include "resources/dialogs/dialogs.h"

namespace resources {

const platform::DialogTemplate kDialog131 = {
    131, "", 137, 254, "MS Shell Dlg", 8, platform::kChild, {},
};

}  // namespace resources
