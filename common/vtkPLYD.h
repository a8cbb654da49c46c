#pragma once
// The PLY polygon file format: a text header declaring typed element
// properties, then the data as text lines or packed big/little-endian values.
// Plain functions over a file descriptor; callers describe their in-memory
// records by property offsets. Every read is bounds-checked: a file whose data
// do not match its header stops with an error (see ply_error), never reads
// outside the file.
#include <memory>
#include <string>
#include <vector>

// Type codes; the file carries the names (ply_type_name).
enum PlyTypeCode : int {
    PlyInvalid = 0,
    PlyChar = 1,
    PlyShort = 2,
    PlyInt = 3,
    PlyInt32 = 4,
    PlyUChar = 5,
    PlyUShort = 6,
    PlyUInt = 7,
    PlyUInt8 = 8,
    PlyFloat = 9,
    PlyFloat32 = 10,
    PlyDouble = 11,
};

// File kinds.
enum PlyFileKind : int {
    PlyAscii = 1,
    PlyBinaryBigEndian = 2,
    PlyBinaryLittleEndian = 3,
};

// One property of an element, and the form in which callers describe or
// request one. A list sits in the record as a count (countInternalType at
// countOffset) and a pointer (at offset) to that many items of internalType.
struct PlyPropertyInfo {
    std::string name;
    int externalType = PlyInvalid;
    int internalType = PlyInvalid;
    int offset = 0;
    int isList = 0;
    int countExternalType = PlyInvalid;
    int countInternalType = PlyInvalid;
    int countOffset = 0;
};

struct PlyElementInfo {
    std::string name;
    int count = 0;
    std::vector<PlyPropertyInfo> properties;
    std::vector<char> stored; // one flag per property
    int PropertyCount() const { return static_cast<int>(properties.size()); }
};

struct PlyStream; // buffered file access, private to vtkPLYD.cxx

struct PlyFileInfo {
    PlyFileInfo();
    ~PlyFileInfo();
    PlyFileInfo(const PlyFileInfo&) = delete;
    PlyFileInfo& operator=(const PlyFileInfo&) = delete;

    std::unique_ptr<PlyStream> stream;
    int fileKind = PlyAscii;
    float version = 1.0f;
    std::vector<PlyElementInfo> elements;
    std::vector<std::string> comments;
    std::vector<std::string> objInfo;
    int current = -1; // index of the current element
};

// Size in bytes of a type code (0 for an unknown code) and its name in a file.
int ply_type_size(int type);
const char* ply_type_name(int type);

// --- Writing -----------------------------------------------------------------
// The body is collected in memory and reaches the disk in ply_file_release,
// through a temporary file renamed over the target.

// Appends ".ply" unless the name ends in exactly ".ply". Null when the
// file's folder cannot take a new file.
PlyFileInfo* ply_file_create(const char* fileName, int elementCount, const char* const* elementNames,
                             int fileKind);
void ply_element_count(PlyFileInfo* ply, const char* elementName, int count);
void ply_describe_property(PlyFileInfo* ply, const char* elementName, const PlyPropertyInfo& prop);
void ply_append_comment(PlyFileInfo* ply, const char* text);
void ply_append_obj_info(PlyFileInfo* ply, const char* text);
void ply_header_complete(PlyFileInfo* ply);
void ply_put_element_setup(PlyFileInfo* ply, const char* elementName);
void ply_write_instance(PlyFileInfo* ply, const void* record);
// Writes count instances from records laid out stride bytes apart.
void ply_write_instances(PlyFileInfo* ply, const void* records, int count, size_t stride);
// Room for bytes that the caller encodes in the file's binary form itself
// (whole instances of the current element), valid until the next write.
char* ply_write_reserve(PlyFileInfo* ply, size_t bytes);
// The name of the file being written (with ".ply" appended when it was).
const std::string& ply_file_name(const PlyFileInfo* ply);

// --- Reading -----------------------------------------------------------------

// Opens the file and reads its header. Null when the file cannot be opened or
// its header is refused; *error (when given) then says why.
PlyFileInfo* ply_file_open(const char* fileName, int* elementCount, std::vector<std::string>* elementNames,
                           int* fileKind, float* version, std::string* error = nullptr);
// Instances and properties of the named element; false when there is none.
bool ply_element_summary(PlyFileInfo* ply, const char* elementName, int* count, int* propertyCount);
PlyElementInfo* ply_lookup_element(PlyFileInfo* ply, const char* name);
PlyPropertyInfo* ply_lookup_property(PlyElementInfo* element, const char* name, int* index);
// Makes the element current and asks for one of its properties to be stored
// in the caller's record as the request's internal types and offsets say.
void ply_request_property(PlyFileInfo* ply, const char* elementName, const PlyPropertyInfo& request);
// Reads the next instance of the current element into record (null: read and
// discard). List arrays live until ply_file_release. False once the data do
// not match the header; ply_error then says what is wrong.
bool ply_get_element(PlyFileInfo* ply, void* record);
// Reads count instances of the current element into records laid out stride
// bytes apart. Their list arrays stay valid only until the next read: for
// callers that copy them out at once, and so need no memory per instance.
bool ply_get_elements_transient(PlyFileInfo* ply, void* records, int count, size_t stride);
// Whether the named element is the current one and is read as a list of
// 4-byte integers alone (a face's vertex indices in a binary file), the form
// that ply_get_index_lists takes.
bool ply_index_lists_ready(PlyFileInfo* ply, const char* elementName);
// Reads up to count instances of such an element: their items, as signed
// 32-bit values, from items[0] on, and after each instance the number of
// items so far plus endBase in ends[k]; low and high take in the least and
// greatest item read. Stops before an instance whose items would pass
// itemRoom and returns how many it read (the caller makes room and asks
// again), or -1 on the errors ply_get_elements_transient reports.
int ply_get_index_lists(PlyFileInfo* ply, int count, long long* ends, long long endBase, long long* items,
                        long long itemRoom, int& low, int& high);
// Makes the element current and reads and discards its instances.
bool ply_skip_element(PlyFileInfo* ply, const char* elementName);
const std::vector<std::string>& ply_comment_list(const PlyFileInfo* ply);
// The first data or write error, or null.
const char* ply_error(const PlyFileInfo* ply);

// Closes the file and frees the descriptor. For a file being written this is
// when the data reach the disk: false (and errno set) when they did not.
bool ply_file_release(PlyFileInfo* ply);
