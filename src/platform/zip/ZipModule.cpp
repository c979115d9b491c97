// The archive library for the workbook, loaded when first needed (ZipApi.h).
#include "ZipApi.h"

// An exported C entry point that returns a table of the archive library's functions, so callers
// reach them through this one symbol.
extern "C" __attribute__((visibility("default"))) const TZipApi* CvxZipApi()
{
    // A function-local static is built once, on the first call; every call returns the same
    // pointer.
    static const TZipApi api{
        &::zip_open,          &::zip_open_from_source, &::zip_source_buffer_create,
        &::zip_source_buffer, &::zip_source_file,      &::zip_source_free,
        &::zip_error_init,    &::zip_error_fini,       &::zip_get_num_entries,
        &::zip_stat_init,     &::zip_stat_index,       &::zip_fopen_index,
        &::zip_fread,         &::zip_fclose,           &::zip_file_add,
        &::zip_set_file_compression, &::zip_strerror,  &::zip_close,
        &::zip_discard,
    };
    return &api;
}
