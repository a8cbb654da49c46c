#include "Patientstore.h"
