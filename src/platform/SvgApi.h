#pragma once
// Qt SVG's renderer, from a module of its own (libcvx_svg.so beside the
// executable) that is loaded the first time a picture is drawn from SVG:
// the program's start does not load Qt SVG.

class QByteArray;
class QImage;
class QSize;

struct TSvgApi {
    // The SVG document drawn into a transparent image of that size (left
    // transparent where the document cannot be read).
    QImage (*Render)(const QByteArray& svg, const QSize& size);
};

// The module's entry point, looked up by this name, and its file.
#define CVX_SVG_API_ENTRY "CvxSvgApi"
#define CVX_SVG_MODULE_FILE "libcvx_svg.so"
extern "C" const TSvgApi* CvxSvgApi();

// Loads the module once; throws std::runtime_error when it cannot.
const TSvgApi& SvgApi();
