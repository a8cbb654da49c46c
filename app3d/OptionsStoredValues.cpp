/*
 * Records each shown value in order; ToWrite later walks them.
 */
#include "OptionsStoredValues.h"

void OptionsStoredValues::Shown(const std::string& name, const std::string& text, bool read)
{
    entries_.push_back({name, text, read});
}
