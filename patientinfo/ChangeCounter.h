#pragma once
// The change counter of each patient row. Every write of a row raises it, and
// the save of an open record writes only while the row still holds the count
// the record was read with: no workstation silently overwrites what another
// one saved in between.
#include "platform/Database.h"

// The counter's column: 0 in a new row and in every row of an older database
// it is added to.
extern const char* const ChangeCountColumn;

// A save refused because the row was saved elsewhere after the record was read.
class EPatientChangedElsewhere : public vcl::EDatabaseError {
public:
    using vcl::EDatabaseError::EDatabaseError;
    std::unique_ptr<vcl::Exception> Clone() const override
    {
        return std::make_unique<EPatientChangedElsewhere>(*this);
    }
};

// A save refused because the row was deleted elsewhere after the record was
// read: it is never made again unless the person asks for a new patient.
class EPatientDeletedElsewhere : public vcl::EDatabaseError {
public:
    using vcl::EDatabaseError::EDatabaseError;
    std::unique_ptr<vcl::Exception> Clone() const override
    {
        return std::make_unique<EPatientDeletedElsewhere>(*this);
    }
};

// Adds the column when the Patient table lacks it, keeping every row; true
// when the table has it afterwards (false without a Patient table).
bool AddChangeCountWhenMissing(platform::Database& db);
