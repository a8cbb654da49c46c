#include "ChangeCounter.h"

const char* const ChangeCountColumn = "ChangeCount";

bool AddChangeCountWhenMissing(platform::Database& db)
{
    bool present = false;
    // Workstations opening an older database at once add it only once: the
    // check runs under the write lock.
    platform::RunWriteTransaction(db, [&] {
        if (!db.TableExists("Patient"))
            return;
        present = db.Query("SELECT * FROM Patient WHERE ThisKey = 0").HasColumn(ChangeCountColumn);
        if (!present)
            db.Execute(std::string("ALTER TABLE Patient ADD ") + ChangeCountColumn + " INTEGER NOT NULL DEFAULT 0");
        present = true;
    });
    return present;
}
