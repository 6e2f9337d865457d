// call-record list page; its controls arrive with the page itself.
#include "resources/dialogs/dialogs.h"

namespace resources {

const platform::DialogTemplate kDialog134 = {
    134, "", 137, 246, "MS Shell Dlg", 8, platform::kChild, {},
};

}  // namespace resources
