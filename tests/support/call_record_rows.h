// The rows of "usercdr" in the order they were written, each as the named
// columns joined by "|" (a NULL column reads "(null)").
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "session/database.h"

inline std::vector<std::string> CallRecordRows(std::initializer_list<const char*> columns) {
  std::string list;
  for (const char* column : columns) list += (list.empty() ? "" : ",") + std::string(column);
  std::vector<std::string> rows;
  const auto query = g_db.Prepare("SELECT " + list + " FROM usercdr ORDER BY id");
  while (query->NextRow()) {
    std::string row;
    for (int n = 0; n < static_cast<int>(columns.size()); ++n) row += (n ? "|" : "") + query->ColumnText(n);
    rows.push_back(row);
  }
  return rows;
}
