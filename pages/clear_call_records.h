// Clearing the user's call records, from the call-record page or the
// callback page (each asks the user first).
#pragma once

// Deletes the records and lists them again wherever they show: the
// call-record page and the softphone and callback pages' recent numbers.
void ClearCallRecords();
