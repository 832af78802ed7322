/*
 * Reads a simulator file into a SimConfig and checks every part of it, stopping at the first
 * problem with a ConfigError that names the file and line. Loader::load reads the file with a size
 * bound and parses it as YAML. It then walks the interfaces and their devices, then the optional
 * faults, and each reader checks its keys, types and ranges. listResources runs last, once every
 * interface is read: it builds the resource search order and rejects names that are the same in
 * canonical form. loadSimConfig turns any error into one line of text and leaves the config empty.
 * Each device keeps a shared pointer to the parsed document, so its node stays valid for building
 * its model later.
 */
#include "visa/sim/config.h"

#include "visa/sim/models.h"
#include "fileio/bounded_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace visasim {

namespace {

constexpr size_t kMaxNameLength = 255; // a name and its NUL fill VI_FIND_BUFLEN
// The maker of a device whose file gives none and whose model code has no
// registered model.
constexpr ViUInt16 kUnknownMaker = 0xFFF;
constexpr std::uint64_t kMaxFileSize = 1024 * 1024; // a full VXI system takes a few KB

// Carries the whole one-line message. fail throws it and only loadSimConfig catches it.
struct ConfigError {
    std::string message;
};

// The allowed keys that checkKeys takes for each kind of mapping. readDevice extends kDeviceKeys
// with the keys of a registered model.
const std::vector<std::string> kTopKeys = {"interfaces", "faults"};
const std::vector<std::string> kInterfaceKeys = {"name", "devices"};
const std::vector<std::string> kDeviceKeys = {"la",           "slot",           "mainframe_la",
                                              "model_code",   "manufacturer_id", "resource",
                                              "open_status",  "manufacturer_name", "model_name"};
const std::vector<std::string> kFaultKeys = {"open_default_rm", "find_rsrc", "find_next"};
const std::vector<std::string> kFindNextKeys = {"at", "status"};

// Comma-separated list for error messages, e.g. {"name", "devices"} gives "name, devices".
std::string joined(const std::vector<std::string> &keys)
{
    std::string s;
    for (const std::string &k : keys)
        s += (s.empty() ? "" : ", ") + k;
    return s;
}

// Accepts an optional '-', then decimal digits or "0x"/"0X" hex digits, and the whole text must be
// used up. For example "-0x10" becomes -16. "0x" alone is under three characters, so it stays
// decimal; parsing stops at 'x' and the text is rejected.
std::optional<long long> parseInteger(const std::string &text)
{
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // Rejects an empty digit part and a second sign or other leading character, e.g. "--5" or "
    // 5".
    if (s.empty() || !std::isxdigit(static_cast<unsigned char>(s.front())))
        return std::nullopt;
    unsigned long long value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The magnitude is capped at LLONG_MAX, so the negation and the cast below stay in range. The
    // smallest result is therefore -LLONG_MAX.
    if (ec != std::errc() || end != s.data() + s.size() ||
        value > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

// One Loader serves one load. It reports errors under the file name and shares its parsed document
// with every device it reads.
class Loader {
public:
    explicit Loader(const std::string &file) : file_(file) {}

    // Order matters: the shape and keys of the root are checked before its values are read, and
    // listResources needs every interface already read.
    void load(SimConfig &config)
    {
        // A FIFO or a device in place of the file must not hold up start-up.
        const boundedfile::Contents text = boundedfile::read(file_, kMaxFileSize);
        // Any outcome but a full read is reported with the text that boundedfile gives for it.
        if (text.outcome != boundedfile::Outcome::Read)
            fail(boundedfile::problem(text));
        try {
            // Kept in a member so that readDevice can hand the same document to every device.
            document_ = std::make_shared<const yamltree::Document>(text.data);
        } catch (const yamltree::SyntaxError &e) {
            fail(e.line, "not valid YAML: " + e.message);
        }
        const yamltree::Node root = document_->root();
        if (!root.IsMap())
            fail(lineOf(root), "expected a mapping with the key 'interfaces'");
        checkKeys(root, "the file", kTopKeys);
        const yamltree::Node interfaces = require(root, "interfaces", "the file");
        if (!interfaces.IsSequence())
            fail(lineOf(interfaces), "key 'interfaces': expected a list of interfaces");
        for (const yamltree::Node &intf : interfaces.items())
            config.interfaces.push_back(readInterface(intf));
        // Without 'faults' the config keeps FaultConfig's defaults: success statuses and
        // findNextAt 0.
        if (const yamltree::Node faults = root["faults"])
            config.faults = readFaults(faults);
        listResources(config);
    }

    // Message form: "simulator file F: what". [[noreturn]] lets callers go on after a check
    // without an else.
    [[noreturn]] void fail(const std::string &what)
    {
        throw ConfigError{"simulator file " + file_ + ": " + what};
    }

    // Message form: "simulator file F:LINE: what".
    [[noreturn]] void fail(int line, const std::string &what)
    {
        throw ConfigError{"simulator file " + file_ + ":" + std::to_string(line) + ": " + what};
    }

private:
    // A reference to the caller's string, so the Loader must not outlive it. loadSimConfig uses it
    // only within one statement.
    const std::string &file_;
    std::shared_ptr<const yamltree::Document> document_;

    static int lineOf(const yamltree::Node &node)
    {
        return node.line() > 0 ? node.line() : 1;
    }

    // Every key of a mapping must be known and appear once.
    void checkKeys(const yamltree::Node &map, const std::string &what,
                   const std::vector<std::string> &allowed)
    {
        // Keys are checked in file order, and for each key: not a scalar, then unknown, then
        // repeated. The first key that breaks any of these stops the load.
        std::set<std::string> seen;
        for (const auto &[keyNode, value] : map.entries()) {
            const int line = lineOf(keyNode);
            if (!keyNode.IsScalar())
                fail(line, "a key of " + what + " is not a plain name");
            const std::string key = keyNode.Scalar();
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                fail(line, "unknown key '" + key + "' in " + what + " (known keys: " +
                               joined(allowed) + ")");
            if (!seen.insert(key).second)
                fail(line, "key '" + key + "' is given twice in " + what);
        }
    }

    // A key given with no value (e.g. "name:") counts as missing. The error points at the
    // enclosing mapping, since the value has no useful line of its own.
    yamltree::Node require(const yamltree::Node &map, const std::string &key, const std::string &what)
    {
        yamltree::Node node = map[key];
        if (!node || node.IsNull())
            fail(lineOf(map), what + " lacks the key '" + key + "'");
        return node;
    }

    // min and max are inclusive. The checks run in order: type, then format, then range, and each
    // error quotes the key.
    long long integer(const yamltree::Node &node, const std::string &key, long long min,
                      long long max)
    {
        const int line = lineOf(node);
        // A quoted scalar is a text, not a number.
        if (!node.IsScalar() || node.IsQuoted())
            fail(line, "key '" + key + "': expected an integer (decimal or 0x hex)");
        const std::optional<long long> value = parseInteger(node.Scalar());
        if (!value)
            fail(line, "key '" + key + "': '" + node.Scalar() +
                           "' is not an integer (decimal or 0x hex)");
        if (*value < min || *value > max)
            fail(line, "key '" + key + "': " + node.Scalar() + " is out of range " +
                           std::to_string(min) + ".." + std::to_string(max));
        return *value;
    }

    // A VISA status: a signed 32-bit value, or its 32 bits written in hex.
    ViStatus status(const yamltree::Node &node, const std::string &key)
    {
        // Allows INT32_MIN up to UINT32_MAX, so both a signed value and its 32 bits in hex are
        // accepted. For example 0xFFFFFFFF is 4294967295, as ViUInt32 that stays 4294967295, and
        // as ViStatus it is -1. Writing -1 itself gives the same result.
        const long long v = integer(node, key, std::numeric_limits<ViStatus>::min(),
                                    std::numeric_limits<ViUInt32>::max());
        return static_cast<ViStatus>(static_cast<ViUInt32>(v));
    }

    // A name that VISA gives as an attribute: a text of printable ASCII.
    std::string attributeText(const yamltree::Node &node, const std::string &key)
    {
        // On top of the checks in text, this rejects bytes above 0x7E. With text's check for
        // control characters, only 0x20..0x7E remain.
        const std::string s = text(node, key);
        for (unsigned char c : s) {
            if (c > 0x7E)
                fail(lineOf(node), "key '" + key + "': VISA gives its names in ASCII; the name holds "
                                   "another character");
        }
        return s;
    }

    // Writes the code as three upper-case hex digits, e.g. ("VXI model", 0x1A) gives "VXI model
    // 0x01A".
    static std::string genericName(const char *what, unsigned code)
    {
        char name[48];
        std::snprintf(name, sizeof name, "%s 0x%03X", what, code);
        return name;
    }

    // Requires a non-empty scalar of at most kMaxNameLength bytes with no byte below 0x20 and no
    // 0x7F. Bytes above 0x7F pass here, and an unquoted number such as 5 is taken as the text "5".
    std::string text(const yamltree::Node &node, const std::string &key)
    {
        if (!node.IsScalar())
            fail(lineOf(node), "key '" + key + "': expected a text");
        const std::string s = node.Scalar();
        if (s.empty())
            fail(lineOf(node), "key '" + key + "': the text is empty");
        if (s.size() > kMaxNameLength)
            fail(lineOf(node), "key '" + key + "': the name is " + std::to_string(s.size()) +
                                   " characters long, more than " +
                                   std::to_string(kMaxNameLength));
        for (unsigned char c : s) {
            if (c < 0x20 || c == 0x7F)
                fail(lineOf(node), "key '" + key + "': the name holds a control character");
        }
        return s;
    }

    // Reads one interface: its name and its devices. The logical address of each device must be
    // unique within this interface.
    InterfaceConfig readInterface(const yamltree::Node &node)
    {
        InterfaceConfig intf;
        intf.line = lineOf(node);
        if (!node.IsMap())
            fail(intf.line, "an interface must be a mapping with the keys name and devices");
        checkKeys(node, "an interface", kInterfaceKeys);
        intf.name = text(require(node, "name", "an interface"), "name");
        // Resource names are built as name + "::..." and are split on "::", so a ':' in the name
        // would blur the parts.
        if (intf.name.find(':') != std::string::npos)
            fail(lineOf(node["name"]), "key 'name': an interface name holds no ':'");
        const yamltree::Node devices = require(node, "devices", "an interface");
        if (!devices.IsSequence())
            fail(lineOf(devices), "key 'devices': expected a list of devices");
        // Maps each logical address to the line of its first device, so that a duplicate's message
        // can cite both lines.
        std::map<int, int> laLines;
        for (const yamltree::Node &dev : devices.items()) {
            DeviceConfig d = readDevice(dev, intf.name);
            auto [it, fresh] = laLines.emplace(d.la, d.line);
            if (!fresh)
                fail(lineOf(dev["la"]), "key 'la': logical address " + std::to_string(d.la) +
                                            " is already taken on " + intf.name +
                                            " (line " + std::to_string(it->second) + ")");
            intf.devices.push_back(std::move(d));
        }
        return intf;
    }

    // model_code is read before checkKeys because a registered model for that code widens the set
    // of allowed keys.
    DeviceConfig readDevice(const yamltree::Node &node, const std::string &intfName)
    {
        DeviceConfig d;
        d.line = lineOf(node);
        if (!node.IsMap())
            fail(d.line, "a device must be a mapping");
        d.node = node;
        d.document = document_;
        const yamltree::Node model = require(node, "model_code", "a device");
        // The full 16-bit value is kept as the device-type register. registeredDeviceModel looks
        // it up by its low 12 bits.
        d.modelCode = static_cast<ViUInt16>(integer(model, "model_code", 0, 0xFFFF));
        // A registered model brings its own keys and its maker.
        const DeviceModelType *type = registeredDeviceModel(d.modelCode);
        std::vector<std::string> allowed = kDeviceKeys;
        if (type)
            allowed.insert(allowed.end(), type->keys.begin(), type->keys.end());
        checkKeys(node, "a device", allowed);
        // la is 0..255 and slot is any ViInt16. mainframe_la is -1..255; a negative one adds no
        // BACKPLANE resource in listResources.
        d.la = static_cast<int>(integer(require(node, "la", "a device"), "la", 0, 255));
        d.slot = static_cast<int>(
            integer(require(node, "slot", "a device"), "slot", std::numeric_limits<ViInt16>::min(),
                    std::numeric_limits<ViInt16>::max()));
        d.mainframeLa = static_cast<int>(
            integer(require(node, "mainframe_la", "a device"), "mainframe_la", -1, 255));
        // The default maker is the registered model's, else kUnknownMaker. A manufacturer_id given
        // in the file overrides either and is limited to 12 bits.
        d.manufacturerId = type ? type->manufacturerId : kUnknownMaker;
        if (const yamltree::Node manf = node["manufacturer_id"])
            d.manufacturerId = static_cast<ViUInt16>(integer(manf, "manufacturer_id", 0, 0xFFF));
        // The names: the file's, else the registered model's when the
        // device is of its maker, else the generic ones of the codes.
        const bool ofTheModelsMaker = type && type->manufacturerId == d.manufacturerId;
        // Example: a registered model with maker 0x0FB, and a file that gives manufacturer_id
        // 0x123. ofTheModelsMaker is false, so the device gets "VXI model 0x..." from the low 12
        // bits of its code and "VXI manufacturer 0x123".
        d.modelName = ofTheModelsMaker && !type->modelName.empty()
                          ? type->modelName
                          : genericName("VXI model", d.modelCode & 0xFFF);
        d.manufacturerName = ofTheModelsMaker && !type->manufacturerName.empty()
                                 ? type->manufacturerName
                                 : genericName("VXI manufacturer", d.manufacturerId);
        // Names given in the file replace either default and must be printable ASCII.
        if (const yamltree::Node n = node["model_name"])
            d.modelName = attributeText(n, "model_name");
        if (const yamltree::Node n = node["manufacturer_name"])
            d.manufacturerName = attributeText(n, "manufacturer_name");
        // A given resource gets only the text checks here. The default for interface VXI0 and la
        // 24 is "VXI0::24::INSTR".
        if (const yamltree::Node rsrc = node["resource"])
            d.resource = text(rsrc, "resource");
        else
            d.resource = intfName + "::" + std::to_string(d.la) + "::INSTR";
        // Without the key, openStatus stays VI_SUCCESS.
        if (const yamltree::Node st = node["open_status"])
            d.openStatus = status(st, "open_status");
        return d;
    }

    // Each fault is optional. find_next needs both 'at' and 'status' once it is given.
    FaultConfig readFaults(const yamltree::Node &node)
    {
        FaultConfig f;
        if (!node.IsMap())
            fail(lineOf(node), "key 'faults': expected a mapping");
        checkKeys(node, "faults", kFaultKeys);
        if (const yamltree::Node n = node["open_default_rm"])
            f.openDefaultRM = status(n, "open_default_rm");
        if (const yamltree::Node n = node["find_rsrc"])
            f.findRsrc = status(n, "find_rsrc");
        if (const yamltree::Node n = node["find_next"]) {
            if (!n.IsMap())
                fail(lineOf(n), "key 'find_next': expected a mapping {at: N, status: S}");
            checkKeys(n, "find_next", kFindNextKeys);
            // 'at' starts from 1, because 0 in FaultConfig means no fault.
            f.findNextAt = integer(require(n, "at", "find_next"), "at", 1,
                                   std::numeric_limits<ViUInt32>::max());
            f.findNextStatus = status(require(n, "status", "find_next"), "status");
        }
        return f;
    }

    // The search order of every resource, each name checked to be unique.
    void listResources(SimConfig &config)
    {
        // owners records the line of the first use of each canonical name, so that a clash can
        // point back to it.
        std::map<std::string, std::string> owners; // canonical name -> where it comes from
        // Checks the length, then uniqueness by canonical form, then appends the name. The order
        // of calls is the search order.
        auto add = [&](const std::string &name, int line, const std::string &key) {
            if (name.size() > kMaxNameLength)
                fail(line, "key '" + key + "': the resource name " + name.substr(0, 40) +
                               "... is longer than " + std::to_string(kMaxNameLength) +
                               " characters");
            const std::string where = "line " + std::to_string(line);
            auto [it, fresh] = owners.emplace(canonicalResourceName(name), where);
            if (!fresh)
                fail(line, "key '" + key + "': the resource name " + name +
                               " is already taken (" + it->second + ")");
            config.resources.push_back(name);
        };
        // Interface names are compared in canonical form, so "vxi" and "VXI0" clash: "vxi" becomes
        // "VXI", which gets the board 0 added and becomes "VXI0".
        std::set<std::string> interfaces;
        for (const InterfaceConfig &intf : config.interfaces) {
            if (!interfaces.insert(canonicalResourceName(intf.name)).second)
                fail(intf.line, "key 'name': the interface " + intf.name + " is given twice");
            // Each mainframe LA is kept once, in the order of its first device.
            std::vector<int> mainframes;
            for (const DeviceConfig &d : intf.devices) {
                add(d.resource, d.line, "resource");
                if (d.mainframeLa >= 0 &&
                    std::find(mainframes.begin(), mainframes.end(), d.mainframeLa) ==
                        mainframes.end())
                    mainframes.push_back(d.mainframeLa);
            }
            // The MEMACC and BACKPLANE names have no line of their own, so clashes are reported at
            // the interface's line under key 'name'.
            add(intf.name + "::MEMACC", intf.line, "name");
            for (int mf : mainframes)
                add(intf.name + "::" + std::to_string(mf) + "::BACKPLANE", intf.line, "name");
        }
    }
};

} // namespace

// config is cleared before and after a failure, so the caller never sees a partial result. A
// std::exception other than ConfigError gets the file prefix but no line.
bool loadSimConfig(const std::string &file, SimConfig &config, std::string &error)
{
    config = SimConfig{};
    try {
        Loader(file).load(config);
        return true;
    } catch (const ConfigError &e) {
        error = e.message;
    } catch (const std::exception &e) {
        error = "simulator file " + file + ": " + e.what();
    }
    config = SimConfig{};
    return false;
}

// Splits the name on "::" and upper-cases each part. It adds board 0 when the first part does not
// end in a digit, and drops INSTR when there are exactly three parts and the second is all digits.
// Trace: "vxi::24::instr" gives ["VXI","24","INSTR"], then "VXI0", and the INSTR part is dropped,
// giving "VXI0::24".
std::string canonicalResourceName(std::string_view name)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t sep = name.find("::", from);
        // When no separator is left, npos as the length takes the rest of the name. parts always
        // gets at least one element, so parts[0] below exists; an empty name stays "".
        std::string part(name.substr(from, sep == std::string_view::npos ? sep : sep - from));
        for (char &c : part)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        parts.push_back(std::move(part));
        if (sep == std::string_view::npos)
            break;
        from = sep + 2;
    }
    if (!parts[0].empty() && !std::isdigit(static_cast<unsigned char>(parts[0].back())))
        parts[0] += '0';
    if (parts.size() == 3 && parts[2] == "INSTR" && !parts[1].empty() &&
        std::all_of(parts[1].begin(), parts[1].end(),
                    [](unsigned char c) { return std::isdigit(c); }))
        parts.pop_back();
    std::string result = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        result += "::" + parts[i];
    return result;
}

} // namespace visasim
