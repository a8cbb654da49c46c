#pragma once
// The patient store: patient directories, their dated model series, the
// patient's "File.INI", saving new series and the archives of a patient.
