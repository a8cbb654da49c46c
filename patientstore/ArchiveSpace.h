#pragma once
// A patient archive is refused before it is unpacked when its files would not
// fit on the disk, or when one of them is far larger than any scan: a small
// archive of zeros can unpack to gigabytes and fill the disk.
#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveCheck.h"

// The largest file a patient archive may hold: 1 GiB, many times the largest
// textured face scan (a few hundred megabytes).
constexpr std::uint64_t MaximumArchiveMemberBytes = std::uint64_t(1) << 30;

// The largest "File.INI" or "ModelSeriesInfo.ini" a patient archive may
// hold: 1 MB, thousands of times a real one (a few hundred bytes), so that
// reading them costs nothing noticeable.
constexpr std::uint64_t MaximumArchiveIniBytes = std::uint64_t(1) << 20;

// The bytes that can still be written into the folder's file system (for an
// ordinary user); false when the system does not say.
bool FreeDiskBytes(const std::string& folder, std::uint64_t& bytes);

// "12 MB": a byte count rounded up to whole megabytes (2^20 bytes).
std::string FormatMegabytes(std::uint64_t bytes);

// Throws vcl::Exception naming the archive when a listed file has no size or
// is larger than MaximumArchiveMemberBytes, when its "File.INI" or
// "ModelSeriesInfo.ini" is larger than MaximumArchiveIniBytes, or when the
// files together are larger than the free space of directory, where they
// are to be unpacked (the message names the temporary folder when directory
// is a work directory in it).
void CheckArchiveFitsOnDisk(const std::vector<ArchiveEntry>& entries, const std::string& directory,
                            const std::string& archiveName, ArchiveUse use);
