// Package records, lookups and option queries (Extension_Package.h).
#include "extension/Extension_Package.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extension/Extension_Runtime.h"
#include "host/Base64.h"
#include "host/Random.h"
#include "script/GC_Barrier.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"

namespace {

// Holds the package table and answers lookups and option queries over it. Resize leaves a record
// in each slot of the file, function and option lists, while a slot of the package table itself
// may be null, so loops test the package pointer but not the records inside it. The queries set
// their result to undefined first and fill it in once the package is found, so a bad index needs
// no error path. Extension_GetOptions gets its values through Extension_GetOptionValue, which does
// the decoding.
template <class Record>
void Resize(std::vector<std::unique_ptr<Record>>& list, int32_t n)
{
    const size_t wanted = n > 0 ? size_t(n) : 0;
    list.resize(wanted);
    // Growing the list adds null pointers. Filling them here is what lets the other loops
    // dereference files and functions without a test.
    for (auto& record : list)
        if (!record) record = std::make_unique<Record>();
}

const CExtensionOption* FindOption(const CExtensionPackage* package, const char* name)
{
    if (!package || !name) return nullptr;
    for (const auto& option : package->options)
        if (option && option->name == name) return option.get();
    return nullptr;
}

}  // namespace

std::vector<std::unique_ptr<CExtensionPackage>>& Extension_Packages()
{
    static std::vector<std::unique_ptr<CExtensionPackage>> packages;
    return packages;
}

CExtensionFunction::CExtensionFunction()
{
    // Argument slots that nobody sets read as real, the same answer ArgumentType gives outside the
    // array.
    for (int32_t& type : argumentTypes) type = kExtensionTypeReal;
}
CExtensionFunction::~CExtensionFunction() = default;

int32_t CExtensionFunction::ArgumentType(int32_t i) const
{
    // The argument count may exceed 16, so the bound is the array's size: i = 16 gives real
    // instead of reading past the end.
    return i >= 0 && i < kExtensionArgumentTypes ? argumentTypes[i] : kExtensionTypeReal;
}

CExtensionFile::~CExtensionFile() = default;
void CExtensionFile::ResizeFunctions(int32_t n) { Resize(functions, n); }

CExtensionOption::~CExtensionOption() = default;

CExtensionPackage::CExtensionPackage()
{
    char text[32];
    // The placeholder can't equal kExtensionRunnerOwner, so a package whose owner is never set
    // isn't taken for one of the runner's own.
    std::snprintf(text, sizeof text, "temp%d", Random_Int(999));
    owner = text;
}
CExtensionPackage::~CExtensionPackage() = default;
void CExtensionPackage::ResizeFiles(int32_t n) { Resize(files, n); }
void CExtensionPackage::ResizeOptions(int32_t n) { Resize(options, n); }

int32_t Extension_PackageCount() { return int32_t(Extension_Packages().size()); }

CExtensionPackage* Extension_Package(int32_t index)
{
    auto& packages = Extension_Packages();
    if (index < 0 || size_t(index) >= packages.size()) return nullptr;
    return packages[size_t(index)].get();
}

int32_t Extension_FindPackage(const char* name)
{
    if (!name) return -1;
    const auto& packages = Extension_Packages();
    for (size_t i = 0; i < packages.size(); ++i)
        if (packages[i] && packages[i]->name == name) return int32_t(i);
    return -1;
}

int32_t Extension_FindFunction(const char* name)
{
    if (!name) return -1;
    for (const auto& package : Extension_Packages()) {
        if (!package) continue;
        // Runner-owned packages are searched too, so an id returned here may have no native
        // definition in the runner tables.
        for (const auto& file : package->files)
            for (const auto& function : file->functions)
                if (function->name == name) return function->id;
    }
    return -1;
}

void Extension_GetVersion(int32_t package, RValue* out)
{
    *out = RValue_Undefined();
    if (const CExtensionPackage* p = Extension_Package(package)) RValue_InitString(out, p->version.c_str());
}

void Extension_GetOptionCount(int32_t package, RValue* out)
{
    *out = RValue_Undefined();
    if (const CExtensionPackage* p = Extension_Package(package)) out->InitReal(double(p->options.size()));
}

void Extension_GetOptionNames(int32_t package, RValue* out)
{
    *out = RValue_Undefined();
    const CExtensionPackage* p = Extension_Package(package);
    if (!p) return;
    RefDynamicArrayOfRValue* array = RValue_InitArray(out);
    // The length is set before the loop, so that each ElementAt below addresses an existing slot.
    RefArray_SetLength(array, int32_t(p->options.size()));
    for (size_t i = 0; i < p->options.size(); ++i) {
        RValue* element = array->ElementAt(int32_t(i));
        *element = RValue_Undefined();
        RValue_InitString(element, p->options[i]->name.c_str());
    }
}

void Extension_GetOptions(int32_t package, RValue* out)
{
    *out = RValue_Undefined();
    const CExtensionPackage* p = Extension_Package(package);
    if (!p) return;
    Struct_Create(out);
    JS_MakePlainObject(out);
    VXObjectBase* object = out->obj;
    // Keeps the new struct reachable while the loop creates strings and members, which may
    // allocate.
    GCRootScope parent(object);
    for (const auto& option : p->options) {
        RValue value = RValue_Undefined();
        // The lookup goes by name, so two options that share a name both get the value of the
        // first.
        Extension_GetOptionValue(package, option->name.c_str(), &value);
        object->AddValue(option->name.c_str(), &value, VALUE_FLAG_MEMBER);
        RValue_ReleaseRefs(&value);
    }
}

void Extension_GetOptionValue(int32_t package, const char* option, RValue* out)
{
    *out = RValue_Undefined();
    const CExtensionOption* found = FindOption(Extension_Package(package), option);
    if (!found) return;
    // Four base64 characters hold three bytes: 8 characters give a capacity of 10 for at most 6
    // decoded bytes. The extra 4 leave room for a terminator and keep the buffer from being empty.
    const int32_t capacity = int32_t(found->value.size() * 3 / 4 + 4);
    // The zero fill ends the text after the decoded bytes, which strcmp and strtod below rely on.
    std::vector<char> decoded(size_t(capacity), '\0');
    Base64_Decode(found->value.c_str(), decoded.data(), capacity, true);
    const char* text = decoded.data();
    switch (found->kind) {
    case EXTENSION_OPTION_BOOLEAN:
        // The match is exact, so "true" and "1" both read as false.
        out->InitBool(std::strcmp(text, "True") == 0);
        break;
    case EXTENSION_OPTION_NUMBER:
        // Trailing text is ignored and text without a number gives 0, so "12px" reads as 12.
        out->InitReal(std::strtod(text, nullptr));
        break;
    case EXTENSION_OPTION_STRING:
        RValue_InitString(out, text);
        break;
    default:
        break;
    }
}
