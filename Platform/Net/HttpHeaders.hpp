#pragma once
// HTTP header fields in arrival order. Names compare without regard to case; a field that
// appears more than once keeps every occurrence (Set-Cookie needs them all).

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

class HttpHeaders {
  public:
    using Field = std::pair<std::string, std::string>;

    void add(std::string name, std::string value);
    // Replaces every field of that name by one field.
    void set(const std::string &name, std::string value);
    void remove(const std::string &name);
    void clear() { fields_.clear(); }
    // Continues the value of the last field (a folded header line).
    void appendToLastValue(const std::string &text);

    bool contains(const std::string &name) const;
    // The first field of that name.
    std::optional<std::string> value(const std::string &name) const;
    std::vector<std::string> values(const std::string &name) const;

    const std::vector<Field> &fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

    static bool namesEqual(const std::string &a, const std::string &b);

  private:
    std::vector<Field> fields_;
};

} // namespace Platform
