/*
 * Returns the SVG renderer's function table through ModuleApi, by module file and entry name.
 */
#include "SvgApi.h"

#include "ProgramModule.h"

const TSvgApi& SvgApi() { return ModuleApi<TSvgApi>(CVX_SVG_MODULE_FILE, CVX_SVG_API_ENTRY); }
