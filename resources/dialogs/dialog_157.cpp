// address-book page; its controls arrive with the page itself.
#include "resources/dialogs/dialogs.h"

namespace resources {

const platform::DialogTemplate kDialog157 = {
    157, "", 137, 246, "MS Shell Dlg", 8, platform::kChild, {},
};

}  // namespace resources
