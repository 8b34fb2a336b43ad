// frn.ini: the tuning keys of the program's folder. The input is the file; the harness reads it
// as the start does (with the data and temporary folders fixed, so that nothing is made outside
// the scratch folder) and reads every kind of value through the INI reader.

#include "core/settings/frn_ini.h"
#include "core/settings/ini_file.h"
#include "fuzz_support.h"

using namespace ferrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string program = fuzz::freshFolder("program");
    static const std::string folders = fuzz::freshFolder("folders");
    fuzz::writeFile(program + "frn.ini", data, size);
    TFrnSettings settings;
    TFolderOverrides overrides;
    overrides.dataFolder = folders;
    overrides.tempFolder = folders;
    readIniSettings(settings, program, overrides);

    TIniFile ini;
    ini.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& section : ini.sectionNames())
        for (const TIniEntry& e : ini.entries(section)) {
            (void)ini.readString(section, e.key, "");
            (void)ini.readInt64(section, e.key, 0);
            (void)ini.readBool(section, e.key, false);
        }
    ini.writeString("MAIN", "dataPath", "/data/");
    ini.writeInteger("OPT", "minItemsGrp", 40);
    (void)ini.deleteKey("MAIN", "maxThreads");
    // A value written reads back as written.
    TIniFile again;
    again.parse(ini.text());
    if (again.readString("MAIN", "dataPath", "") != "/data/" ||
        again.readInteger("OPT", "minItemsGrp", 0) != 40)
        std::abort();
    return 0;
}
