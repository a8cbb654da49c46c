/*
 * Exercises the low-level PLY routines directly: header parsing into element, property, comment
 * and obj_info lists, property lookup, reading instances into caller records through per-property
 * offsets and types, and writing one record in binary and text forms before reading it back.
 * Reading needs properties requested per element, then one ply_get_element call per instance,
 * taken in header order. Writing needs ply_file_create, element counts, property descriptions,
 * ply_header_complete and ply_put_element_setup before instances are written. The Ply alias ties
 * each opened file to ply_file_release.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "PlyTestSupport.h"
#include "vtkPLYD.h"

namespace {

// Deleter for the Ply alias, so the file is released at scope exit and list buffers obtained from
// reads stay usable for the whole test body.
struct Released {
    void operator()(PlyFileInfo* ply) const { ply_file_release(ply); }
};
using Ply = std::unique_ptr<PlyFileInfo, Released>;

// Opens a file for reading without asking for the element count, names, file type or version. A
// null result means the header was refused, with the reason in error when one is given.
Ply Open(const std::string& file, std::string* error = nullptr)
{
    return Ply(ply_file_open(file.c_str(), nullptr, nullptr, nullptr, nullptr, error));
}

// Builds a scalar property request whose file and record types match. Callers change internalType
// or set the list fields afterwards. The offset is narrowed to int, which the small test records
// fit.
PlyPropertyInfo Prop(const char* name, int type, size_t offset)
{
    PlyPropertyInfo p;
    p.name = name;
    p.externalType = p.internalType = type;
    p.offset = static_cast<int>(offset);
    return p;
}

} // namespace

// CR LF and tabs read like LF and blanks; comments keep their text from the
// first non-blank after the keyword; unknown keywords are ignored; a header
// may end with the file.
TEST(PLYFormatTest, HeaderLineRules)
{
    TempDir dir;
    // Beyond the rules above, the header holds a comment line that starts with a blank and a
    // comment mentioning vertex_index. The expected values show the first still counted, its text
    // starting at the keyword's last letter, and vertex_index renamed vertex_indices, with the
    // words after it in that comment dropped.
    const std::string file = dir.Write("h.ply", "ply\r\nformat\tascii   2.5\r\n"
                                                "comment    two words  \r\n"
                                                " comment lost prefix\n"
                                                "comment the vertex_index list and more\n"
                                                "obj_info  made here\n"
                                                "frobnicate 1 2 3\n"
                                                "element vertex 0\nproperty float x\n"
                                                "element face 0\nproperty list uchar int vertex_index\n");
    int count = 0, kind = 0;
    float version = 0;
    std::vector<std::string> names;
    std::string error;
    // Every output pointer is given, so the element count, names, file kind and version all come
    // back from the header.
    Ply ply(ply_file_open(file.c_str(), &count, &names, &kind, &version, &error));
    ASSERT_TRUE(ply) << error;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"vertex", "face"}));
    EXPECT_EQ(kind, PlyAscii);
    EXPECT_FLOAT_EQ(version, 2.5f);
    // Trailing blanks of comment text stay. obj_info text lands in its own list, not with the
    // comments.
    EXPECT_EQ(ply_comment_list(ply.get()),
              (std::vector<std::string>{"two words  ", "t lost prefix", "the vertex_indices"}));
    EXPECT_EQ(ply->objInfo, std::vector<std::string>{"made here"});
    int index = -1;
    // The property declared as vertex_index is found only under the renamed vertex_indices, at
    // index 0 of face.
    EXPECT_NE(ply_lookup_property(ply_lookup_element(ply.get(), "face"), "vertex_indices", &index), nullptr);
    EXPECT_EQ(index, 0);
    // A failed lookup returns null and writes -1 to index, replacing the 0 left by the previous
    // call.
    EXPECT_EQ(ply_lookup_property(ply_lookup_element(ply.get(), "vertex"), "y", &index), nullptr);
    EXPECT_EQ(index, -1);
    int instances = -1, props = -1;
    // Gives the instance and property counts of a declared element. An undeclared name returns
    // false.
    EXPECT_TRUE(ply_element_summary(ply.get(), "vertex", &instances, &props));
    EXPECT_EQ(instances, 0);
    EXPECT_EQ(props, 1);
    EXPECT_FALSE(ply_element_summary(ply.get(), "edge", &instances, &props));
}

// Values pass from any file type to any record type the way the format's
// conversions say: integers cut to their width, floats truncated.
TEST(PLYFormatTest, ReadConversionsAndLists)
{
    // The record fields have other types than the file declares, so each conversion is exercised.
    // n and items receive a list's count and buffer.
    struct Record {
        unsigned char c;
        short s;
        int i;
        float f;
        double d;
        int n;
        int* items;
    };
    TempDir dir;
    const std::string decl = "element thing 2\nproperty int c\nproperty double s\nproperty uint i\n"
                             "property short f\nproperty float d\nproperty unknown skipped\n"
                             "property list ushort char items\nend_header\n";
    // Traced first line: 300 as uchar wraps to 44, -2.9 becomes short -2, the uint 4294967295
    // becomes int -1, short -7 becomes -7.0f and 0.5 stays. 99 fills the unrequested property of
    // unknown type, 3 -1 2 -3 is the list, and the trailing words are ignored. The second line
    // adds a leading plus, an exponent read as 100 and an empty list.
    const std::string file = dir.Write("c.ply", "ply\nformat ascii 1.0\n" + decl +
                                                    "300 -2.9 4294967295 -7 0.5 99 3 -1 2 -3 extra words\n"
                                                    "+5 1e2 7 0 -1.5 0 0\n");
    Ply ply = Open(file);
    ASSERT_TRUE(ply);
    const char* el = "thing";
    ply_request_property(ply.get(), el, Prop("c", PlyUChar, offsetof(Record, c)));
    ply_request_property(ply.get(), el, Prop("s", PlyShort, offsetof(Record, s)));
    ply_request_property(ply.get(), el, Prop("i", PlyInt, offsetof(Record, i)));
    ply_request_property(ply.get(), el, Prop("f", PlyFloat, offsetof(Record, f)));
    ply_request_property(ply.get(), el, Prop("d", PlyDouble, offsetof(Record, d)));
    // A list request needs isList, a record type for the count and the count's offset. items
    // receives a pointer to an array the reader allocates.
    PlyPropertyInfo list = Prop("items", PlyInt, offsetof(Record, items));
    list.isList = 1;
    list.countInternalType = PlyInt;
    list.countOffset = offsetof(Record, n);
    ply_request_property(ply.get(), el, list);
    // Zero-initialised so that fields no property fills are defined.
    Record a{}, b{};
    ASSERT_TRUE(ply_get_element(ply.get(), &a)) << ply_error(ply.get());
    ASSERT_TRUE(ply_get_element(ply.get(), &b)) << ply_error(ply.get());
    EXPECT_EQ(a.c, 300 % 256);
    EXPECT_EQ(a.s, -2);
    EXPECT_EQ(a.i, -1); // 4294967295 cut to a signed 32-bit int
    EXPECT_EQ(a.f, -7.0f);
    EXPECT_EQ(a.d, 0.5);
    ASSERT_EQ(a.n, 3);
    EXPECT_EQ(a.items[0], -1);
    EXPECT_EQ(a.items[2], -3);
    EXPECT_EQ(b.c, 5);
    EXPECT_EQ(b.s, 100);
    EXPECT_EQ(b.d, -1.5);
    EXPECT_EQ(b.n, 0);
    // A zero count stores no buffer, so the pointer stays null.
    EXPECT_EQ(b.items, nullptr);
    // Lists stay valid until the file is released, the second read included.
    EXPECT_EQ(a.items[1], 2);
    // Only two instances are declared, so a third read fails and leaves an error text.
    EXPECT_FALSE(ply_get_element(ply.get(), &a));
    EXPECT_NE(ply_error(ply.get()), nullptr);
}

// Only b's property is requested, yet reading still fails: instances must be taken element by
// element in header order, so a cannot be passed over this way.
TEST(PLYFormatTest, ElementsMustBeReadInOrder)
{
    TempDir dir;
    Ply ply = Open(dir.Write("o.ply", "ply\nformat ascii 1.0\nelement a 1\nproperty int x\nelement b 1\n"
                                      "property int x\nend_header\n1\n2\n"));
    ASSERT_TRUE(ply);
    int x = 0;
    ply_request_property(ply.get(), "b", Prop("x", PlyInt, 0));
    EXPECT_FALSE(ply_get_element(ply.get(), &x));
    EXPECT_NE(std::string(ply_error(ply.get())).find("out of order"), std::string::npos);
}

// The record's c, s, f and list item fields are wider than their file types, so writing cuts each
// value to its declared external type.
TEST(PLYFormatTest, WritesEveryTypeInBothByteOrders)
{
    struct Record {
        int c, s, i;
        unsigned u;
        double f, d;
        int n;
        int* items;
    };
    TempDir dir;
    int items[2] = {258, -1};
    // Worked numbers: -129 as char gives 0x7F, 70000 as short gives 0x1170 (4464), 258 as uchar
    // gives 2, and -1 as uchar gives 0xFF. 0.1 is written as float.
    Record r{-129, 70000, -5, 4000000000u, 0.1, 2.5, 2, items};
    for (int kind : {PlyBinaryLittleEndian, PlyBinaryBigEndian, PlyAscii}) {
        SCOPED_TRACE(kind);
        const std::string name = dir.Name("w" + std::to_string(kind) + ".ply");
        const char* elements[] = {"thing"};
        PlyFileInfo* ply = ply_file_create(name.c_str(), 1, elements, kind);
        ASSERT_NE(ply, nullptr);
        ply_element_count(ply, "thing", 1);
        auto described = [&](const char* n, int ext, int in, size_t off) {
            PlyPropertyInfo p = Prop(n, ext, off);
            p.internalType = in;
            ply_describe_property(ply, "thing", p);
        };
        described("c", PlyChar, PlyInt, offsetof(Record, c));
        described("s", PlyShort, PlyInt, offsetof(Record, s));
        described("i", PlyInt32, PlyInt, offsetof(Record, i));
        described("u", PlyUInt, PlyUInt, offsetof(Record, u));
        described("f", PlyFloat, PlyDouble, offsetof(Record, f));
        described("d", PlyDouble, PlyDouble, offsetof(Record, d));
        PlyPropertyInfo list = Prop("items", PlyUChar, offsetof(Record, items));
        list.internalType = PlyInt;
        list.isList = 1;
        list.countExternalType = PlyUShort;
        list.countInternalType = PlyInt;
        list.countOffset = offsetof(Record, n);
        ply_describe_property(ply, "thing", list);
        // The header is written here, so every property description must come before this call,
        // and instances only after ply_put_element_setup.
        ply_header_complete(ply);
        ply_put_element_setup(ply, "thing");
        ply_write_instance(ply, &r);
        // Release finishes the file and reports whether writing succeeded. The bytes are read back
        // only after it.
        ASSERT_TRUE(ply_file_release(ply));

        const std::string bytes = ReadBytes(name);
        // The data start right after "end_header\n", which is eleven characters long.
        const std::string body = bytes.substr(bytes.find("end_header\n") + 11);
        if (kind == PlyAscii) {
            // Text keeps the values uncut, writing -129 and the uchar item -1 as 4294967295, each
            // followed by a blank.
            EXPECT_EQ(body, "-129 70000 -5 4000000000 0.1 2.5 2 258 4294967295 \n");
        } else {
            // Sizes of char, short, int32, uint, float, double, the ushort count and two uchar
            // items, 27 in all. So the short starts at 1, the count at 23 and the items at 25 and
            // 26.
            EXPECT_EQ(body.size(), 1u + 2 + 4 + 4 + 4 + 8 + 2 + 2);
            EXPECT_EQ(static_cast<unsigned char>(body[0]), 0x7F); // -129 cut to a byte
            const bool big = kind == PlyBinaryBigEndian;
            // The short's low byte sits at offset 1 in little-endian and 2 in big-endian.
            EXPECT_EQ(static_cast<unsigned char>(body[big ? 2 : 1]), 0x70); // 70000 cut to 0x1170
            EXPECT_EQ(static_cast<unsigned char>(body[big ? 24 : 23]), 2); // the list count
            EXPECT_EQ(static_cast<unsigned char>(body[25]), 2);             // 258 cut to a byte
            EXPECT_EQ(static_cast<unsigned char>(body[26]), 0xFF);
        }
        // And back: what the file holds reads as written (after the cuts).
        Ply in = Open(name);
        ASSERT_TRUE(in);
        Record back{};
        // Offsets 0, 4 and 8 are where c, s and i lie among the three leading ints of Record.
        for (const char* n : {"c", "s", "i"})
            ply_request_property(in.get(), "thing", Prop(n, PlyInt, n[0] == 'c' ? 0 : n[0] == 's' ? 4 : 8));
        ply_request_property(in.get(), "thing", Prop("d", PlyDouble, offsetof(Record, d)));
        ASSERT_TRUE(ply_get_element(in.get(), &back)) << ply_error(in.get());
        // Binary holds the cut values, 127 and 4464, while text holds the originals.
        EXPECT_EQ(back.c, kind == PlyAscii ? -129 : 127);
        EXPECT_EQ(back.s, kind == PlyAscii ? 70000 : 4464);
        EXPECT_EQ(back.i, -5);
        EXPECT_EQ(back.d, 2.5);
    }
}

// Creating a file fails with a null result when its folder does not exist.
TEST(PLYFormatTest, WritingNeedsAFolder)
{
    const char* elements[] = {"vertex"};
    EXPECT_EQ(ply_file_create("/nonexistent/folder/x.ply", 1, elements, PlyAscii), nullptr);
}
