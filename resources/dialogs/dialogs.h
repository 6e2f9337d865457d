// The dialog templates of the program, one table per dialog number.
#pragma once

#include <span>

#include "platform/toolkit/dialog_template.h"

namespace resources {

extern const platform::DialogTemplate kDialog102;  // login window
extern const platform::DialogTemplate kDialog129;  // main window
extern const platform::DialogTemplate kDialog130;  // softphone page
extern const platform::DialogTemplate kDialog131;  // callback page
extern const platform::DialogTemplate kDialog132;  // conference page
extern const platform::DialogTemplate kDialog133;  // SMS page
extern const platform::DialogTemplate kDialog134;  // call-record list
extern const platform::DialogTemplate kDialog135;  // top-up page
extern const platform::DialogTemplate kDialog157;  // address book
extern const platform::DialogTemplate kDialog161;  // settings
extern const platform::DialogTemplate kDialog162;  // three-way pad
extern const platform::DialogTemplate kDialog160;  // conference add-member pop-up
extern const platform::DialogTemplate kDialog163;  // add-contact dialog
extern const platform::DialogTemplate kDialog164;  // find dialog
extern const platform::DialogTemplate kDialog165;  // news pop-up
extern const platform::DialogTemplate kDialog166;  // account information
extern const platform::DialogTemplate kDialog168;  // mobile binding
extern const platform::DialogTemplate kDialog170;  // customer-service window

// Every template, for validation.
std::span<const platform::DialogTemplate* const> AllDialogTemplates();

}  // namespace resources
