// Extension packages: the records of the "EXTN" chunk (packages, their
// files, the functions of each file and the named options) and the lookups
// and option queries over them.
//
// Every extension function has an id, its index shared by all packages;
// function ids of the builtin id space are 500000 + that index.
//
// Lifetime: the package table is rebuilt by EXTN_Load (the header pass of
// every game file) and emptied by Extension_Free. Record pointers stay
// valid until then. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/RValue.h"

constexpr int32_t kExtensionArgumentTypes = 16;
constexpr int32_t kExtensionTypeString = 1;
constexpr int32_t kExtensionTypeReal = 2;
// Functions of a kind other than this one use the second calling convention.
constexpr int32_t kExtensionKindFirstConvention = 12;
// Packages of this owner are the runner's own: their functions are found
// by name but nothing of them is defined or initialised.
constexpr const char* kExtensionRunnerOwner = "VexaGames";

class CExtensionFunction {
public:
    CExtensionFunction();
    virtual ~CExtensionFunction();

    // Type of argument i (1 string, 2 real); 2 for i outside 0..15.
    int32_t ArgumentType(int32_t i) const;

    std::string name;          // the name game code uses
    std::string externalName;  // the name the library exports
    int32_t kind = 0;
    int32_t id = 0;
    int32_t argumentCount = -1;  // as read; may exceed the 16 types kept
    int32_t argumentTypes[kExtensionArgumentTypes];
    int32_t returnType = kExtensionTypeReal;
    class CExtensionPackage* package = nullptr;  // set by Extension_Prepare
};

class CExtensionFile {
public:
    virtual ~CExtensionFile();
    // n below 0 counts as 0: records past n go, fresh ones are added.
    void ResizeFunctions(int32_t n);

    std::string fileName;
    int32_t kind = 0;
    std::string startUp;
    std::string shutDown;
    std::vector<std::unique_ptr<CExtensionFunction>> functions;
};

enum ExtensionOptionKind : int32_t {
    EXTENSION_OPTION_BOOLEAN = 0,
    EXTENSION_OPTION_NUMBER = 1,
    EXTENSION_OPTION_STRING = 2,
};

class CExtensionOption {
public:
    virtual ~CExtensionOption();

    std::string name;
    std::string value;  // base64 as stored in the file
    int32_t kind = EXTENSION_OPTION_BOOLEAN;
};

class CExtensionPackage {
public:
    // The owner starts as "temp<n>", n from the runner's random generator.
    CExtensionPackage();
    virtual ~CExtensionPackage();
    void ResizeFiles(int32_t n);
    void ResizeOptions(int32_t n);

    std::string name;
    std::string version;
    std::string owner;
    std::string extra;  // kept, not read
    std::vector<std::unique_ptr<CExtensionFile>> files;
    std::vector<std::unique_ptr<CExtensionOption>> options;
};

// The reader of "EXTN": {u32 count, count offsets of package records}.
// Returns false, with a refusal on the main console, for a malformed chunk
// (the table is then empty).
bool EXTN_Load(uint8_t* data, uint32_t size, uint8_t* base);
// Empties the package table and the runner tables (Extension_Runtime.h).
void Extension_Free();
// The package table itself, for the chunk reader and the runtime; slots of
// offset 0 are null.
std::vector<std::unique_ptr<CExtensionPackage>>& Extension_Packages();

int32_t Extension_PackageCount();
// Null outside the table or for an empty slot.
CExtensionPackage* Extension_Package(int32_t index);
// The first package named exactly name, or -1.
int32_t Extension_FindPackage(const char* name);
// The id of the first function (package, file, function order) named
// exactly name, or -1.
int32_t Extension_FindFunction(const char* name);

// Option queries by package index; out is undefined for an index that
// names no package.
void Extension_GetVersion(int32_t package, RValue* out);
void Extension_GetOptionCount(int32_t package, RValue* out);
void Extension_GetOptionNames(int32_t package, RValue* out);
void Extension_GetOptions(int32_t package, RValue* out);
// The option's value, base64-decoded and read by its kind: a boolean (the
// text is exactly "True"), a real (the leading decimal number) or a string;
// undefined for an unknown option or kind.
void Extension_GetOptionValue(int32_t package, const char* option, RValue* out);
