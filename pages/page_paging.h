// Paging a list page by page: the start moves by whole pages, back while a
// page lies before it, on while a full page is left from it (so a count
// that fills its last page exactly steps on to an empty one).
#pragma once

// True when the start moved.
inline bool PreviousPage(int& start, int pageSize) {
  if (start < pageSize) return false;
  start -= pageSize;
  return true;
}

inline bool NextPage(int& start, int count, int pageSize) {
  if (count - start < pageSize) return false;
  start += pageSize;
  return true;
}
