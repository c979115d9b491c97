/*
 * Hands out the network module's function table, found by its entry name.
 */
#include "NetApi.h"

#include "ProgramModule.h"

const TNetApi& NetApi() { return ModuleApi<TNetApi>(CVX_NET_MODULE_FILE, CVX_NET_API_ENTRY); }
