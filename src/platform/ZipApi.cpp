/*
 * Fetches the archive function table from the zip module through ModuleApi.
 */
#include "ZipApi.h"

#include "ProgramModule.h"

const TZipApi& ZipApi() { return ModuleApi<TZipApi>(CVX_ZIP_MODULE_FILE, CVX_ZIP_API_ENTRY); }
