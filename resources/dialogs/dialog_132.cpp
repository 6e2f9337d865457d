// conference page; its controls arrive with the page itself.
#include "resources/dialogs/dialogs.h"

namespace resources {

const platform::DialogTemplate kDialog132 = {
    132, "", 137, 249, "MS Shell Dlg", 8, platform::kChild, {},
};

}  // namespace resources
