#pragma once
// The translated texts of the series descriptions.

#include "GlobalDefinitions.h"

// The translated texts of the series descriptions (name where it is
// translated, axis, legend and annotation titles) in the present language,
// for every entry that is valid: what a language switch renews.
void TranslateMetaTexts(TMetaList& list);
