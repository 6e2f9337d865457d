// Opens one more news pop-up. The pop-up window itself arrives with the
// embedded browser; until then the request is accepted and shows nothing.
#pragma once

void ShowNewsPopup();
