// A full disk met for real (a small tmpfs, as root) and archives whose files
// would not fit: every refusal is one plain sentence, and nothing that was
// there before changes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include "StoreTestSupport.h"
#include "patientstore/ArchiveCheck.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/MeshCheck.h"
#include "patientstore/ArchiveSpace.h"
#include "patientstore/Archiver.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/SeriesSave.h"
#include "patientstore/TempDirectory.h"
#include "platform/DateTime.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemErrorText.h"
#include "platform/tests/SmallDisk.h"

namespace {

// The day every series here is saved on; the expected file names such as
// "Upper210524000000-00.ply" carry it.
const platform::TDateTime kDay = platform::EncodeDate(2021, 5, 24);
// ENOSPC and EDQUOT both map to this one sentence, and each expected thrown message ends with it
// followed by a period.
const std::string kNoSpace = "there is not enough space on the disk";

vtkSmartPointer<vtkPolyData> Sphere(int resolution)
{
    // The number of points grows roughly with the square of the resolution, so Sphere(500) gives a
    // model too large for the small disk while Sphere(16) stays small.
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution);
    source->Update();
    vtkSmartPointer<vtkPolyData> mesh = source->GetOutput();
    return mesh;
}

// Noise, which JPEG cannot make small.
vtkSmartPointer<vtkImageData> NoiseImage(int size)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(size, size, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* p = static_cast<unsigned char*>(image->GetScalarPointer());
    // The fixed seed makes the noise identical on every run, so file sizes, and therefore the
    // failures, repeat.
    std::mt19937 random(7);
    for (int i = 0; i < size * size * 3; ++i)
        p[i] = static_cast<unsigned char>(random());
    return image;
}

// Saves a series on kDay that holds only an upper model, with mesh checking skipped so that any
// mesh, even an empty one, reaches the writers.
void SaveUpper(const std::string& dir, vtkPolyData* mesh, vtkImageData* texture = nullptr)
{
    NewMeshMap meshes;
    meshes[Upper].Mesh = mesh;
    meshes[Upper].Texture = texture;
    meshes[Upper].Mode = 0;
    MeshCheckMode skip = MeshCheckSkip;
    SaveNewSeries(dir, SeriesInfo{"Scan", kDay}, &meshes, &skip, nullptr);
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

void Run7za(const std::vector<std::string>& args)
{
    platform::ProcessOptions options;
    options.output = platform::ProcessOutput::Discard;
    // A nonzero exit fails the test, but ASSERT_EQ in a void helper returns only from the helper;
    // the caller goes on.
    ASSERT_EQ(platform::RunProcess(GetArchiverPath(), args, options).exitCode, 0);
}

// A file of zeros that takes no room on the disk.
void SparseZeros(const std::string& path, std::uint64_t bytes)
{
    WriteTextFile(path, "");
    // Extending an empty file leaves a hole instead of written blocks, so even a file one byte
    // over MaximumArchiveMemberBytes costs no disk space.
    std::filesystem::resize_file(path, bytes);
}

} // namespace

TEST(DiskFull, ReasonsAreSaidInPlainWords)
{
    // A full quota reads to the user exactly like a full disk; the other codes become their own
    // lower-case reasons.
    EXPECT_EQ(platform::PlainErrorReason(ENOSPC), kNoSpace);
    EXPECT_EQ(platform::PlainErrorReason(EDQUOT), kNoSpace);
    EXPECT_EQ(platform::PlainErrorReason(EACCES), "permission denied");
    EXPECT_EQ(platform::PlainErrorReason(EROFS), "read-only file system");
    EXPECT_EQ(platform::PlainErrorReason(EIO), "input/output error");

    // Each row pairs archiver output with the cause ArchiverFailureCause should return. An empty
    // cause means no plain reason is found: a missing-file warning, an unopenable archive, an
    // errno without a number, or no output at all.
    const struct {
        const char* output;
        std::string cause;
    } outputs[] = {
        {"Creating archive: /d/a.vld\n\nSystem ERROR:\nerrno=28 : No space left on device\n", kNoSpace},
        {"Error:\ncannot open file\n/d/a.vld\nerrno=13 : Permission denied\n", "permission denied"},
        {"WARNINGS:\nNo such file or directory : /d/missing.txt\n", ""},
        {"WARNING: errno=2 : No such file or directory : /d/missing.txt\n", ""},
        {"errno=30 : Read-only file system\n", "read-only file system"},
        {"Can not open the file as archive\n", ""},
        {"errno= : nothing\n", ""},
        {"", ""},
        // What is wrong with an archive that lists well but cannot be unpacked.
        {"ERROR: Cannot open output file : errno=36 : File name too long : /t/bbb\n", "file name too long"},
        {"ERROR: CRC Failed : Upper210524000000-00.ply\nSub items Errors: 1\n",
         "the data of \"Upper210524000000-00.ply\" is damaged"},
        {"ERROR: Data Error : File.INI\r\n", "the data of \"File.INI\" is damaged"},
    };
    // The output is streamed into the failure message, so a row that does not match names itself.
    for (const auto& o : outputs)
        EXPECT_EQ(ArchiverFailureCause(o.output), o.cause) << o.output;
}

// Each test gets its own temporary folder with a small file system mounted inside it; the test is
// skipped when mounting fails.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!disk.Mounted())
            GTEST_SKIP() << "a small file system needs root";
    }
    PrivateTemp temp;
    // Members are built in declaration order, so temp exists before disk uses temp.Path("disk") as
    // its mount point, and disk is torn down before temp.
    SmallDisk disk{temp.Path("disk"), 2};
};

TEST_F(FullDisk, ASeriesSaveNamesTheFileAndLeavesEveryEarlierFileAsItWas)
{
    const std::string dir = disk.Path() + "/000123";
    std::filesystem::create_directory(dir);
    // An existing patient file plus one successful save form the state that every failed save
    // below must leave untouched.
    WriteTextFile(dir + "/File.INI", "[SectionPatientInfo]\r\nID No.=000123\r\n");
    SaveUpper(dir, Sphere(16), NoiseImage(16));
    const auto before = FolderSnapshot(dir);
    // Besides File.INI, the successful textured save wrote the model, its texture, its settings
    // INI and the series names.
    ASSERT_EQ(NamesIn(dir), (std::set<std::string>{"File.INI", "ModelSeriesInfo.ini", "Upper210524000000-00.ini",
                                                   "Upper210524000000-00.jpg", "Upper210524000000-00.ply"}));

    const std::string stem = dir + "/Upper210524000000-00";
    // Each case names the file whose write must fail. Sphere(500) overflows in the ".ply". The
    // 2000x2000 noise texture, 12,000,000 raw bytes that JPEG cannot shrink, overflows in the
    // ".jpg". The filled disk fails already at the ".ply".
    const struct {
        const char* what;
        vtkSmartPointer<vtkPolyData> mesh;
        vtkSmartPointer<vtkImageData> texture;
        bool fillFirst;
        std::string file;
    } cases[] = {
        {"a model larger than the free space", Sphere(500), nullptr, false, stem + ".ply"},
        {"a texture larger than the free space", Sphere(16), NoiseImage(2000), false, stem + ".jpg"},
        {"a disk that is already full", Sphere(16), nullptr, true, stem + ".ply"},
    };
    // All cases save into the same folder and compare against the same snapshot, so each case must
    // undo its own changes before the next one runs.
    for (const auto& c : cases) {
        if (c.fillFirst)
            disk.Fill("filler");
        const std::string thrown = ThrownText([&] { SaveUpper(dir, c.mesh, c.texture); });
        EXPECT_EQ(thrown, "vcl:Cannot create file \"" + c.file + "\": " + kNoSpace + ".") << c.what;
        // Byte for byte as before, and no hidden staging folder left behind.
        EXPECT_EQ(FolderSnapshot(dir), before) << c.what;
        // Removing the filler gives the next case its free space back; on a path that does not
        // exist, remove returns false instead of throwing, so the cases without filler pass
        // through unchanged.
        std::filesystem::remove(disk.Path() + "/filler");
    }
}

TEST_F(FullDisk, AnArchiveThatDoesNotFitSaysWhyAndKeepsTheOldOne)
{
    if (GetArchiverPath().empty())
        GTEST_SKIP() << "7za is not installed";
    const std::string source = temp.Folder("source");
    WriteTextFile(source + "/small.txt", "small");
    // 3 << 20 is 3,145,728 bytes of seeded random data that 7z cannot compress, so an archive
    // holding it does not fit on the small disk.
    std::string noise(3 << 20, '\0');
    std::mt19937 random(3);
    for (char& c : noise)
        c = static_cast<char>(random());
    WriteTextFile(source + "/noise.bin", noise);

    const std::string archive = disk.Path() + "/patient.vld";
    // The first archive holds only small.txt and fits; its bytes are kept to prove that the failed
    // rewrite leaves it as it was.
    CreateArchive({source + "/small.txt"}, archive, ArchiveFormat7z, nullptr, false);
    const std::string old = ReadTextFile(archive);

    EXPECT_EQ(ThrownText([&] {
                  CreateArchive({source + "/small.txt", source + "/noise.bin"}, archive, ArchiveFormat7z, nullptr,
                                false);
              }),
              "vcl:The archive operation failed: " + kNoSpace + ".");
    EXPECT_EQ(ReadTextFile(archive), old);
    // No temporary or partial archive is left beside it on the disk.
    EXPECT_EQ(NamesIn(disk.Path()), std::set<std::string>{"patient.vld"});
}

TEST(ArchiveSpace, FilesAreWeighedBeforeAnythingIsUnpacked)
{
    PrivateTemp temp;
    // Builds a regular file entry with a known size, as a parsed listing gives it.
    auto file = [](const char* path, std::uint64_t size) {
        ArchiveEntry e;
        e.Path = path;
        e.Attributes = "A -rw-r--r--";
        e.HasSize = true;
        e.Size = size;
        return e;
    };
    ArchiveEntry folder;
    folder.Path = "sub";
    folder.Attributes = "D drwxr-xr-x";
    folder.Folder = true;
    // The same kind of file entry, but one whose listing gave no size.
    ArchiveEntry unknown = file("x.ply", 0);
    unknown.HasSize = false;

    const std::string start = "vcl:The patient archive \"a.vld\" cannot be imported because ";
    const struct {
        const char* what;
        std::vector<ArchiveEntry> entries;
        std::string refusal;
    } cases[] = {
        {"a folder without a size", {folder, file("File.INI", 10)}, "none"},
        {"a file of exactly the limit", {file("Upper.ply", MaximumArchiveMemberBytes)}, "none"},
        {"a file one byte above it",
         {file("File.INI", 10), file("Upper.ply", MaximumArchiveMemberBytes + 1)},
         start + "it holds a file far too large for a patient archive: \"Upper.ply\" (1025 MB)."},
        {"a file of unknown size", {unknown}, start + "it holds a file of unknown size: \"x.ply\"."},
        // The patient's INI files are read whole: far larger than any real
        // one (a few hundred bytes), they are refused, in any folder and case.
        {"a patient file of exactly the limit",
         {file("File.INI", MaximumArchiveIniBytes), file("ModelSeriesInfo.ini", MaximumArchiveIniBytes)}, "none"},
        {"a patient file one byte above it",
         {file("File.INI", MaximumArchiveIniBytes + 1)},
         start + "its file \"File.INI\" is far too large to hold the patient's information (2 MB; at most 1 MB)."},
        {"one of 150 MB in a folder, in another letter case",
         {file("Upper.ply", 10), file("sub/file.ini", std::uint64_t(150) << 20)},
         start + "its file \"sub/file.ini\" is far too large to hold the patient's information (150 MB; at most "
                 "1 MB)."},
        {"series names of a gigabyte",
         {file("MODELSERIESINFO.INI", MaximumArchiveMemberBytes + 1)},
         start + "its file \"MODELSERIESINFO.INI\" is far too large to hold the names of the series (1025 MB; at "
                 "most 1 MB)."},
        {"a model's own settings file is no patient file", {file("Upper210524000000-00.ini", 3 << 20)}, "none"},
    };
    // Every case is checked against the temporary root as an import.
    for (const auto& c : cases)
        EXPECT_EQ(ThrownText([&] { CheckArchiveFitsOnDisk(c.entries, temp.Root(), "a.vld", ArchiveUse::Import); }),
                  c.refusal)
            << c.what;

    // More than the disk holds, in files that are each allowed.
    std::uint64_t free = 0;
    ASSERT_TRUE(FreeDiskBytes(temp.Root(), free));
    // With n = free / MaximumArchiveMemberBytes, n + 2 files of the limit each always exceed free.
    // For example, if free is 5.5 limits, n is 5, and 7 files need 7 limits, though each file
    // alone is allowed.
    std::vector<ArchiveEntry> many(free / MaximumArchiveMemberBytes + 2, file("part.ply", MaximumArchiveMemberBytes));
    const std::string text =
        ThrownText([&] { CheckArchiveFitsOnDisk(many, temp.Root(), "a.vld", ArchiveUse::View); });
    // rfind(prefix, 0) == 0 is a starts-with test: the needed and free figures at the end depend
    // on the machine, so only the beginning is compared. Viewing says "opened" and names a plain
    // folder.
    EXPECT_EQ(text.rfind("vcl:The patient archive \"a.vld\" cannot be opened because there is not enough space in the "
                         "folder \"" + temp.Root() + "\" to unpack it (",
                         0),
              0u)
        << text;
    // Unpacked into a work directory, the place is the temporary folder.
    TempDirectory work;
    // For a directory made by TempDirectory, the refusal speaks of "the temporary folder" and
    // names temp.Root() instead of the work directory's own path.
    const std::string inWork = ThrownText([&] { CheckArchiveFitsOnDisk(many, work.GetPath(), "a.vld", ArchiveUse::Import); });
    EXPECT_EQ(inWork.rfind(start + "there is not enough space in the temporary folder \"" + temp.Root() +
                               "\" to unpack it (",
                           0),
              0u)
        << inWork;

    // Rounding up: 0 bytes stay "0 MB", 1 byte shows "1 MB", and 6 << 20 = 6,291,456 bytes is
    // exactly "6 MB".
    EXPECT_EQ(FormatMegabytes(0), "0 MB");
    EXPECT_EQ(FormatMegabytes(1), "1 MB");
    EXPECT_EQ(FormatMegabytes(std::uint64_t(6) << 20), "6 MB");
}

TEST(ArchiveSpace, AnArchiveOfZerosIsRefusedWithoutUnpackingIt)
{
    if (GetArchiverPath().empty())
        GTEST_SKIP() << "7za is not installed";
    PrivateTemp temp;
    const std::string stage = temp.Folder("stage");
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\n");
    // The model is one byte over the member limit, yet sparse, so building it costs no space.
    SparseZeros(stage + "/Upper210524000000-00.ply", MaximumArchiveMemberBytes + 1);
    const std::string bomb = temp.Path("bomb.vld");
    // "a" adds files and "-t7z" picks the 7z format; "-mx1" is the fastest compression, and zeros
    // still shrink to almost nothing.
    Run7za({"a", "-t7z", "-mx1", bomb, stage + "/File.INI", stage + "/Upper210524000000-00.ply"});
    // The archive is smaller than 4u << 20 = 4,194,304 bytes, while its listing declares a member
    // of 1025 MB.
    ASSERT_LT(std::filesystem::file_size(bomb), 4u << 20);

    // Both uses refuse the same member; only the verb in the message differs.
    for (const ArchiveUse use : {ArchiveUse::Import, ArchiveUse::View}) {
        TempDirectory work;
        EXPECT_EQ(ThrownText([&] { ExtractPatientArchiveChecked(bomb, work.GetPath(), nullptr, use); }),
                  std::string("vcl:The patient archive \"bomb.vld\" cannot be ") +
                      (use == ArchiveUse::View ? "opened" : "imported") +
                      " because it holds a file far too large for a patient archive: \"Upper210524000000-00.ply\" "
                      "(1025 MB).");
        // Only "SN.txt" is in the work folder afterwards, so no archive member was unpacked.
        EXPECT_EQ(NamesIn(work.GetPath()), std::set<std::string>{"SN.txt"});
    }
}

TEST_F(FullDisk, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeItFillsTheDisk)
{
    if (GetArchiverPath().empty())
        GTEST_SKIP() << "7za is not installed";
    const std::string stage = temp.Folder("stage");
    WriteTextFile(stage + "/File.INI", "[SectionPatientInfo]\r\nID No.=9\r\n");
    // 3 MiB of sparse zeros plus the short INI, rounded up to whole megabytes, reads "4 MB
    // needed", more than the "2 MB free" on the disk.
    SparseZeros(stage + "/Upper210524000000-00.ply", 3 << 20);
    const std::string archive = temp.Path("large.vld");
    Run7za({"a", "-t7z", "-mx1", archive, stage + "/File.INI", stage + "/Upper210524000000-00.ply"});

    // The temporary folder on the small disk, as an import unpacks there.
    const std::string outerTemp = std::getenv("TMPDIR"); // the private one of the fixture
    ::setenv("TMPDIR", disk.Path().c_str(), 1);
    {
        TempDirectory work;
        // Free space is measured after the work folder exists, so any byte unpacked afterwards
        // would show in the final check.
        const long long free = disk.FreeBytes();
        EXPECT_EQ(ThrownText([&] { ExtractPatientArchiveChecked(archive, work.GetPath(), nullptr); }),
                  "vcl:The patient archive \"large.vld\" cannot be imported because there is not enough space in the "
                  "temporary folder \"" + disk.Path() + "\" to unpack it (4 MB needed, 2 MB free).");
        EXPECT_EQ(NamesIn(work.GetPath()), std::set<std::string>{"SN.txt"});
        EXPECT_EQ(disk.FreeBytes(), free);
    }
    ::setenv("TMPDIR", outerTemp.c_str(), 1);
}

// What the writers refuse for other reasons reads the same way: one sentence,
// without VTK's source position, object address or the staging path.
TEST(DiskFull, AWriterRefusalIsOneSentence)
{
    PrivateTemp temp;
    const std::string dir = temp.Folder("000123");
    // An empty mesh makes the PLY writer refuse with "No data to write".
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // Double-valued pixels, which the JPEG writer refuses because it accepts only unsigned char.
    auto doubles = vtkSmartPointer<vtkImageData>::New();
    doubles->SetDimensions(4, 4, 1);
    doubles->AllocateScalars(VTK_DOUBLE, 3);
    const std::string stem = dir + "/Upper210524000000-00";
    EXPECT_EQ(ThrownText([&] { SaveUpper(dir, empty); }),
              "vcl:Cannot create file \"" + stem + ".ply\": No data to write.");
    EXPECT_EQ(ThrownText([&] { SaveUpper(dir, Sphere(16), doubles); }),
              "vcl:Cannot create file \"" + stem + ".jpg\": JPEGWriter only supports unsigned char input.");
    // Neither refused save leaves any file behind, not even the series names.
    EXPECT_TRUE(NamesIn(dir).empty());
}

TEST(ArchiveSpace, TheListingGivesEachFilesUnpackedSize)
{
    const std::string header = "Listing archive: /t/a.vld\n\n--\nPath = /t/a.vld\nType = 7z\n\n----------\n";
    // Five entries: a sized file, a folder whose size is 0, a size beyond the 64-bit range (2^64
    // is about 1.8e19), a size with trailing characters, and one with no Size line.
    const std::string entries = "Path = A.ply\nSize = 3\nAttributes = A -rw-r--r--\n\n"
                                "Path = d\nFolder = +\nSize = 0\nAttributes = D drwxr-xr-x\n\n"
                                "Path = huge.ply\nSize = 99999999999999999999999\nAttributes = A\n\n"
                                "Path = odd.ply\nSize = 12x\nAttributes = A\n\n"
                                "Path = none.ply\nAttributes = A\n\n";
    const std::vector<ArchiveEntry> parsed = ParseArchiveListing(header + entries, "a.vld");
    ASSERT_EQ(parsed.size(), 5u);
    EXPECT_TRUE(parsed[0].HasSize);
    EXPECT_EQ(parsed[0].Size, 3u);
    // The folder's "Size = 0" counts as a known size.
    EXPECT_TRUE(parsed[1].HasSize);
    for (std::size_t i = 2; i < parsed.size(); ++i)
        EXPECT_FALSE(parsed[i].HasSize) << parsed[i].Path; // refused as of unknown size
}

TEST_F(FullDisk, AnArchiveMergedIntoAPatientNamesThePatientsFileInPlainWords)
{
    // The target lies on the small disk; the unpacked source lies in the ordinary temporary
    // folder.
    const std::string target = disk.Path() + "/000123";
    std::filesystem::create_directory(target);
    WriteTextFile(target + "/File.INI", "[SectionPatientInfo]\r\nID No.=000123\r\n");
    const auto before = FolderSnapshot(target);
    // The archive's model is larger than the whole small disk.
    const std::string source = temp.Folder("unpacked");
    WriteTextFile(source + "/File.INI", "[SectionPatientInfo]\r\nID No.=000123\r\n");
    // 3,145,728 bytes of seeded random data, more than the small disk holds.
    std::string noise(3 << 20, '\0');
    std::mt19937 random(5);
    for (char& c : noise)
        c = static_cast<char>(random());
    WriteTextFile(source + "/Upper210524000000-00.ply", noise);

    // The folder as the programs name it, with and without a closing "/":
    // the message names the file one way.
    for (const std::string& given : {target, target + "/"}) {
        MeshCheckMode skip = MeshCheckSkip;
        EXPECT_EQ(ThrownText([&] { MergePatientDirectory(given, source, {kDay}, &skip, nullptr); }),
                  "vcl:Cannot create file \"" + target + "/Upper210524000000-00.ply\": " + kNoSpace + ".");
        // Each refused merge leaves the target byte for byte as it was.
        EXPECT_EQ(FolderSnapshot(target), before);
    }
}
