/*
 * Draws the caller's pixels through a cairo image surface onto a single PDF page written to the
 * path. Cairo's create functions return an object in an error state rather than null, so the calls
 * run straight through and failures are collected from two statuses at the end.
 */
#include <host/HostPDF.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>

namespace host {

namespace {

    // A4 in points.
    constexpr double kShortSide = 595.0;
    constexpr double kLongSide = 842.0;
    constexpr double kMargin = 36.0;

} // namespace

HostError WritePicturePDF(
    const std::string& path, const uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes)
{
    if (!pixels || width <= 0 || height <= 0 || rowBytes < width * 4)
        return HostError::BadArgument;
    const bool landscape = OrientationFor(width, height) == PageOrientation::Landscape;
    const double pageWidth = landscape ? kLongSide : kShortSide;
    const double pageHeight = landscape ? kShortSide : kLongSide;
    // The surface borrows the pixels without copying them; the const is cast away only because
    // cairo's signature asks for it, as the picture serves purely as a source.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_ARGB32, width, height, rowBytes);
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), pageWidth, pageHeight);
    cairo_t* cr = cairo_create(pdf);
    // The picture scaled by s = min((page - margins) / size) for both sides, centred on the page.
    const double s = std::min((pageWidth - 2 * kMargin) / width, (pageHeight - 2 * kMargin) / height);
    cairo_translate(cr, (pageWidth - s * width) / 2, (pageHeight - s * height) / 2);
    cairo_scale(cr, s, s);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing writes out what is still pending, so the surface's status is read only afterwards.
    cairo_surface_finish(pdf);
    const cairo_status_t written = cairo_surface_status(pdf);
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(picture);
    if (drawn != CAIRO_STATUS_SUCCESS || written != CAIRO_STATUS_SUCCESS)
        return HostError::IOError;
    return HostError::None;
}

} // namespace host
