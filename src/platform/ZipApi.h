#pragma once
// The archive library's functions as the workbook uses them, from a module
// of their own (libcvx_zip.so beside the executable) that is loaded the
// first time a workbook is read or written: the program links no archive
// library, nor the cryptography it brings.

#include <zip.h>

struct TZipApi {
    decltype(&::zip_open) open;
    decltype(&::zip_open_from_source) open_from_source;
    decltype(&::zip_source_buffer_create) source_buffer_create;
    decltype(&::zip_source_buffer) source_buffer;
    decltype(&::zip_source_file) source_file;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_add) file_add;
    decltype(&::zip_set_file_compression) set_file_compression;
    decltype(&::zip_strerror) strerror;
    decltype(&::zip_close) close;
    decltype(&::zip_discard) discard;
};

// The module's entry point, looked up by this name, and its file.
#define CVX_ZIP_API_ENTRY "CvxZipApi"
#define CVX_ZIP_MODULE_FILE "libcvx_zip.so"
extern "C" const TZipApi* CvxZipApi();

// Loads the module once; throws std::runtime_error when it cannot.
const TZipApi& ZipApi();
