// The SQL that makes a new "db.s3db" (compiled in from resources/schema.sql).
#pragma once

#include <string_view>

extern const std::string_view kDatabaseSchema;
