#pragma once
// Resizing images to an exact pixel size through VTK, transparency kept.

// The magnification factor that makes vtkImageResample produce exactly t
// pixels from n along one axis (within 1/16 pixel of t / n).
double ComputeMagnification(int t, int n);

#include <cstdint>
#include <memory>

class QImage;

// 0x00BBGGRR colour used to mark transparent pixels of rescaled graphics.
constexpr std::uint32_t kTransparentFuchsia = 0xFF00FF;

// The colours of source resized to width x height (QImage::Format_RGB888).
std::unique_ptr<QImage> RescaleGraphic(const QImage& source, int width, int height);

// source resized with the pixels of transparentColor (when transparent is set)
// kept transparent: they come out in transparentColor, edge pixels blended over
// background (see vtkVCLBitmapExport::GetBitmap).
std::unique_ptr<QImage> RescaleBitmap(const QImage& source, int width, int height, std::uint32_t background,
                                      bool alphaThreshold, bool transparent, std::uint32_t transparentColor);

// image and its mask (white = transparent) resized together.
void RescaleBitmapWithMask(const QImage& image, const QImage& mask, int width, int height, std::uint32_t background,
                           bool alphaThreshold, std::unique_ptr<QImage>& newImage, std::unique_ptr<QImage>& newMask);

// An image with alpha resized in premultiplied form; returns premultiplied ARGB.
std::unique_ptr<QImage> RescaleImageWithAlpha(const QImage& source, int width, int height);
