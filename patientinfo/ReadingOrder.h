#pragma once
// The patient list in the order people read names: text compared by the
// locale's collation with numbers taken as numbers, as the desktop's file
// managers sort, the same on every database engine. Ångström stands among
// the A's, and a Russian desktop lists Cyrillic names first.
#include <string>
#include <vector>

#include "platform/Database.h"

// Sorts the rows by the columns in turn (names of the result's columns; a
// missing one is passed over); rows equal in all of them keep their order.
void SortRowsForReading(platform::DbResult& rows, const std::vector<std::string>& columns);
