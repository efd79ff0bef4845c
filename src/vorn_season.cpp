// vorn_season.cpp - season and episode numbers out of release and file names.
//
// A fixed cascade of six hand-written pattern rules, tried in order; the
// first rule that produces a result ends the search. Plain ASCII scanning:
// nothing is allocated and no locale is consulted.
#include "vorn_internal.h"

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

static bool is_s(char c) { return c == 'S' || c == 's'; }

static bool is_e(char c) { return c == 'E' || c == 'e'; }

// True when p starts with word, compared with ASCII case folding on both sides.
static bool starts_ci(const char *p, const char *word) {
  for (; *word; p++, word++) {
    if (fold(*p) != fold(*word)) return false;
  }
  return true;
}

// A one- or two-digit number at p that is not followed by a further digit.
// On success stores its value and the number of digits it spans.
static bool num12(const char *p, int *value, int *width) {
  if (!is_digit(p[0])) return false;
  if (!is_digit(p[1])) {
    *value = p[0] - '0';
    *width = 1;
    return true;
  }
  if (is_digit(p[2])) return false;
  *value = (p[0] - '0') * 10 + (p[1] - '0');
  *width = 2;
  return true;
}

// The first E-letter immediately followed by a one- or two-digit number.
static bool rx_episode_e(const char *text, int *episode) {
  int width = 0;
  for (const char *p = text; *p; p++) {
    if (is_e(p[0]) && num12(p + 1, episode, &width)) return true;
  }
  return false;
}

// The first "Ep" (in exactly that case) immediately followed by a number.
static bool rx_episode_ep(const char *text, int *episode) {
  int width = 0;
  for (const char *p = text; *p; p++) {
    if (p[0] == 'E' && p[1] == 'p' && num12(p + 2, episode, &width)) return true;
  }
  return false;
}

// Whether the season word occurs anywhere, in any mix of case.
static bool has_ci(const char *text) {
  for (const char *p = text; *p; p++) {
    if (starts_ci(p, "SEASON")) return true;
  }
  return false;
}

// The episode marker: "Ep" is asked only when no E-letter marker exists, and
// an E-letter marker of 0 still counts as found.
static bool episode_marker(const char *text, int *episode) {
  return rx_episode_e(text, episode) || rx_episode_ep(text, episode);
}

// Rule 1: "S01E05", "s2.e10", "E5.S2": the marker and the first S-number,
// found independently of each other.
static bool rule_marker_pair(const char *text, int *season, int *episode) {
  int e = 0, s = 0, width = 0;
  if (!episode_marker(text, &e)) return false;
  for (const char *p = text; *p; p++) {
    if (is_s(p[0]) && num12(p + 1, &s, &width)) {
      if (s <= 0 || e <= 0) return false;
      *season = s;
      *episode = e;
      return true;
    }
  }
  return false;
}

// Rule 2: "Season 2 Episode 11", with exactly one blank around "episode".
static bool rule_spelled(const char *text, int *season, int *episode) {
  for (const char *p = text; *p; p++) {
    if (!is_s(p[0]) || !starts_ci(p + 1, "eason ")) continue;
    const char *q = p + 7;
    int s = 0, e = 0, width = 0;
    if (!num12(q, &s, &width)) continue;
    q += width;
    if (!starts_ci(q, " episode ")) continue;
    q += 9;
    if (!num12(q, &e, &width)) continue;
    if (s == 0 || e == 0) return false;
    *season = s;
    *episode = e;
    return true;
  }
  return false;
}

// Rule 3: "3x07", "12x03": one or two digits, a small 'x', an episode.
static bool rule_cross(const char *text, int *season, int *episode) {
  for (const char *p = text; *p; p++) {
    if (!is_digit(p[0])) continue;
    int s = 0;
    const char *x = nullptr;
    if (p[1] == 'x') {
      s = p[0] - '0';
      x = p + 1;
    } else if (is_digit(p[1]) && p[2] == 'x') {
      s = (p[0] - '0') * 10 + (p[1] - '0');
      x = p + 2;
    } else {
      continue;
    }
    int e = 0, width = 0;
    if (!num12(x + 1, &e, &width)) continue;
    if (s == 0 || e == 0) return false;
    *season = s;
    *episode = e;
    return true;
  }
  return false;
}

// Rule 4: "Show 1015 1080p": the first run of one to four digits with a
// blank on both sides. Numbers from 892 to 1199 belong to season 21.
static bool rule_bare(const char *text, int *season, int *episode) {
  for (const char *p = text; *p; p++) {
    if (p == text || p[-1] != ' ' || !is_digit(p[0])) continue;
    int n = 0, run = 0;
    while (is_digit(p[run])) {
      if (run < 4) n = n * 10 + (p[run] - '0');
      run++;
    }
    if (run > 4 || p[run] != ' ') {
      p += run - 1;
      continue;
    }
    if (n == 0) return false;
    *season = n >= 892 && n <= 1199 ? 21 : 1;
    *episode = n;
    return true;
  }
  return false;
}

// Rule 5: "Show.E05", "Show Ep05": the marker alone, in season 1.
static bool rule_marker_alone(const char *text, int *season, int *episode) {
  int e = 0;
  if (!episode_marker(text, &e) || e <= 0) return false;
  *season = 1;
  *episode = e;
  return true;
}

// Rule 6: "S01EP05", "s1ep2". As the last rule, a zero number at its first
// full match leaves no result, the same as no match.
static bool rule_compact(const char *text, int *season, int *episode) {
  for (const char *p = text; *p; p++) {
    int s = 0, e = 0, width = 0;
    if (!is_s(p[0]) || !num12(p + 1, &s, &width)) continue;
    const char *q = p + 1 + width;
    if (!starts_ci(q, "ep") || !num12(q + 2, &e, &width)) continue;
    if (s == 0 || e == 0) return false;
    *season = s;
    *episode = e;
    return true;
  }
  return false;
}

static bool run_rules(const char *name, int *s, int *e) {
  if (rule_marker_pair(name, s, e) || rule_spelled(name, s, e) || rule_cross(name, s, e)) return true;
  if (!has_ci(name) && (rule_bare(name, s, e) || rule_marker_alone(name, s, e))) return true;
  return rule_compact(name, s, e);
}

int vorn_season_episode(const char *name, int *season, int *episode) {
  if (!name || !name[0]) return 0;
  int s = 0, e = 0;
  if (!run_rules(name, &s, &e)) return 0;
  *season = s;
  *episode = e;
  return 1;
}

// ---------------------------------------------------------------------------
// The season-pack reading of a file path
//
// Stricter than the parser above, and layered on it: a name that states its
// season and episode ("S02E05", "2x05", multi-episode forms) answers only for
// the pairs it states; a name or folder that states season 0 never answers
// for a later season; checksum tags are dropped before reading; and a name
// made mostly of a hash is never read for numbers at all. Whatever is left
// answers through the parser, as a pair it did not state.

namespace {

// The longest file name that is read whole; a longer name is read up to here.
constexpr size_t k_name_room = 1024;
// The widest range a multi-episode name may state ("S01E01-E24").
constexpr int k_widest_range = 50;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_alnum(char c) { return is_letter(c) || is_digit(c); }

bool is_hex(char c) { return is_digit(c) || (fold(c) >= 'a' && fold(c) <= 'f'); }

// Whether c may follow a stated episode number: no letter, or the letter that
// starts the next episode ('E', or 'x' in the cross form) or a version ("v2").
bool ends_episode(char c, bool cross) {
  if (!is_letter(c) || c == 'v' || c == 'V') return true;
  return cross ? (c == 'x' || c == 'X') : is_e(c);
}

// Reads 1 to max_digits digits at p that are not followed by a further
// digit; stores the value and the number of digits.
bool number_at(const char *p, int max_digits, int *value, int *width) {
  int n = 0, v = 0;
  while (n < max_digits && is_digit(p[n])) v = v * 10 + (p[n++] - '0');
  if (n == 0 || is_digit(p[n])) return false;
  *value = v;
  *width = n;
  return true;
}

// What an explicit statement says: its season, and whether the wanted
// episode is among the episodes it names.
struct stated {
  int season;
  bool has_episode;
};

// Whether the text at p, the end of a statement's last episode, goes on with
// more episodes of it ("E06", "-06", "-E06", "-S01E06", or "x06" in the cross
// form); each one named, or each one of a range, may be the wanted episode.
void more_episodes(const char *p, int season, int last, bool cross, int wanted, stated *out) {
  for (;;) {
    bool range = p[0] == '-';
    const char *q = range ? p + 1 : p;
    int s = 0, width = 0;
    if (range && !cross && is_s(q[0]) && number_at(q + 1, 4, &s, &width) && s == season) q += 1 + width;
    if (range && cross && number_at(q, 2, &s, &width) && q[width] == 'x' && s == season) q += width + 1;
    bool marked = cross ? (!range && (q[0] == 'x' || q[0] == 'X')) : is_e(q[0]);
    if (marked) q++;
    if (!range && !marked) return;
    int e = 0;
    if (!number_at(q, cross ? 2 : 3, &e, &width) || !ends_episode(q[width], cross)) return;
    if (range && (e <= last || e - last > k_widest_range)) return;
    if (range ? (wanted > last && wanted <= e) : wanted == e) out->has_episode = true;
    last = e;
    p = q + width;
  }
}

// "S02E05", "s2.e5", "S02 - E05", "S06xE01", "S01Ep05" and their
// multi-episode forms. The S stands at the start or after a character that
// is no letter or digit.
bool stated_marker_pair(const char *name, int wanted, stated *out) {
  for (const char *p = name; *p; p++) {
    if (!is_s(p[0]) || (p > name && is_alnum(p[-1]))) continue;
    int s = 0, e = 0, width = 0;
    if (!number_at(p + 1, 4, &s, &width)) continue;
    const char *q = p + 1 + width;
    for (int gap = 0; gap < 3 && (*q == '.' || *q == ' ' || *q == '_' || *q == '-' || *q == 'x'); gap++) q++;
    if (!is_e(q[0])) continue;
    q++;
    if (q[0] == 'p' || q[0] == 'P') q++;
    if (!number_at(q, 3, &e, &width) || !ends_episode(q[width], false)) continue;
    *out = stated{s, e == wanted};
    more_episodes(q + width, s, e, false, wanted, out);
    return true;
  }
  return false;
}

// "2x05", "[05x07]", "5x44x45x46", "1x01-02": one or two digits that no
// letter or digit precedes, an 'x', and a one- or two-digit episode.
bool stated_cross(const char *name, int wanted, stated *out) {
  for (const char *p = name; *p; p++) {
    if (!is_digit(p[0]) || (p > name && is_alnum(p[-1]))) continue;
    int s = 0, e = 0, width = 0;
    if (!number_at(p, 2, &s, &width) || (p[width] != 'x' && p[width] != 'X')) continue;
    const char *q = p + width + 1;
    if (!number_at(q, 2, &e, &width) || !ends_episode(q[width], true)) continue;
    *out = stated{s, e == wanted};
    more_episodes(q + width, s, e, true, wanted, out);
    return true;
  }
  return false;
}

// Whether the word at p (bounded by no letter on either side) is `word`.
bool word_at(const char *text, const char *p, const char *word) {
  size_t n = strlen(word);
  if ((p > text && is_letter(p[-1])) || !starts_ci(p, word)) return false;
  return !is_letter(p[n]);
}

// Whether the n bytes at text, separators around them left out, are `word`
// (any case).
bool is_only_word(const char *text, size_t n, const char *word) {
  while (n > 0 && !is_alnum(text[n - 1])) n--;
  while (n > 0 && !is_alnum(text[0])) {
    text++;
    n--;
  }
  if (n != strlen(word)) return false;
  for (size_t i = 0; i < n; i++)
    if (fold(text[i]) != word[i]) return false;
  return true;
}

// Whether a name or folder states season 0 without an episode: "S00" or
// "S0" standing alone (not the start of a range such as "S00-S05"),
// "Season 0", or a folder named "Specials" or "Special" and nothing else (a
// pack named "Show.S01.Specials.1080p" holds a season and its specials).
bool states_season_zero(const char *text, size_t n, bool folder) {
  for (size_t i = 0; i < n; i++) {
    const char *p = text + i;
    if (is_s(p[0]) && (i == 0 || !is_alnum(p[-1])) && p[1] == '0') {
      size_t j = 1;
      while (i + j < n && p[j] == '0') j++;
      if (i + j == n || (!is_alnum(p[j]) && p[j] != '-')) return true;
    }
    if (i + 6 <= n && word_at(text, p, "season")) {
      size_t j = 6;
      while (i + j < n && (p[j] == ' ' || p[j] == '.' || p[j] == '_')) j++;
      size_t zeros = j;
      while (i + j < n && p[j] == '0') j++;
      if (j > zeros && (i + j == n || !is_digit(p[j]))) return true;
    }
  }
  return folder && (is_only_word(text, n, "specials") || is_only_word(text, n, "special"));
}

// A checksum tag: eight hexadecimal digits in brackets, "[5E02A1C3]" or "(dae8173e)".
size_t checksum_tag_at(const char *p) {
  char close = p[0] == '[' ? ']' : p[0] == '(' ? ')' : '\0';
  if (!close) return 0;
  for (int i = 1; i <= 8; i++)
    if (!is_hex(p[i])) return 0;
  return p[9] == close ? 10 : 0;
}

// Copies the file name into out (room bytes), each checksum tag turned into
// a '.', which no rule reads; a name longer than the room is cut.
void copy_without_checksums(const char *name, char *out, size_t room) {
  size_t n = 0;
  for (const char *p = name; *p && n + 1 < room;) {
    size_t tag = checksum_tag_at(p);
    out[n++] = tag ? '.' : *p;
    p += tag ? tag : 1;
  }
  out[n] = '\0';
}

// Whether a character belongs to a hash of the given kind: hexadecimal (with
// the dashes of a UUID), or base32 in upper or in lower case.
bool in_hash(char c, int kind) {
  if (kind == 0) return is_hex(c) || c == '-';
  if (c >= '2' && c <= '7') return true;
  return kind == 1 ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z');
}

// A name that is mostly a hash: a run of at least 16 hash characters, digits
// and letters mixed, that makes up at least half of the name before its
// extension.
bool is_hash_name(const char *name) {
  const char *dot = strrchr(name, '.');
  size_t stem = dot && dot != name && strlen(dot) <= 6 ? static_cast<size_t>(dot - name) : strlen(name);
  for (int kind = 0; kind < 3; kind++) {
    size_t i = 0;
    while (i < stem) {
      size_t start = i, chars = 0;
      bool digit = false, letter = false;
      for (; i < stem && in_hash(name[i], kind); i++) {
        if (name[i] == '-') continue;
        chars++;
        digit = digit || is_digit(name[i]);
        letter = letter || is_letter(name[i]);
      }
      if (chars >= 16 && digit && letter && 2 * (i - start) >= stem) return true;
      if (i == start) i++;
    }
  }
  return false;
}

// The season a name or folder states without an episode: "S2" or "S02"
// standing alone, or "Season 2" (any case, blanks, dots or underscores
// between); 0 when it states none.
int stated_season(const char *text, size_t n) {
  int value = 0, width = 0;
  for (size_t i = 0; i < n; i++) {
    const char *p = text + i;
    if (i > 0 && is_alnum(p[-1])) continue;
    if (is_s(p[0]) && i + 1 < n && number_at(p + 1, 2, &value, &width) && (i + 1 + width == n || !is_alnum(p[1 + width])))
      return value;
    if (i + 6 < n && word_at(text, p, "season")) {
      size_t j = 6;
      while (i + j < n && (p[j] == ' ' || p[j] == '.' || p[j] == '_')) j++;
      if (i + j < n && number_at(p + j, 2, &value, &width)) return value;
    }
  }
  return 0;
}

// Whether the name says anything of a season for the parser to read: an
// S-number, the season word or a cross form. Without one, the parser's
// season is its default of 1, and a season the folders state reads better.
bool name_has_season(const char *name) {
  for (const char *p = name; *p; p++) {
    if (is_s(p[0]) && is_digit(p[1])) return true;
    if (is_digit(p[0]) && (p[1] == 'x' || (is_digit(p[1]) && p[2] == 'x')) && is_digit(p[p[1] == 'x' ? 2 : 3]))
      return true;
    if (starts_ci(p, "season")) return true;
  }
  return false;
}

// How a name holds the wanted episode as a number of its own.
enum class own_number { none, episode, season_and_episode };

// Whether the number that ends at end is bounded: no letter or digit follows
// it, or only an anime release's version tag ("05v2").
bool number_is_bounded(const char *end) {
  if (!is_alnum(end[0])) return true;
  return (end[0] == 'v' || end[0] == 'V') && is_digit(end[1]) && !is_alnum(end[2]);
}

// Whether the name holds the wanted episode as a number of its own, as
// anime and many web releases write it ("Show.27.[720p]", "Show_-_12_",
// "Show - 05v2"): one to three digits with no letter or digit on either
// side, that are no part of a decimal ("5.1") or of a codec ("H.264"); or, as
// three digits, the season and the episode run together ("new.girl.117",
// "the.office.203"), which also names the season. Only asked when the parser
// reads nothing from the name.
own_number holds_episode_number(const char *name, int season, int episode) {
  for (const char *p = name; *p; p++) {
    if (!is_digit(p[0]) || (p > name && is_alnum(p[-1]))) continue;
    int n = 0, width = 0;
    if (!number_at(p, 3, &n, &width)) {
      while (is_digit(p[1])) p++;
      continue;
    }
    const char *end = p + width;
    bool decimal = (end[0] == '.' && is_digit(end[1])) || (p - name >= 2 && p[-1] == '.' && is_digit(p[-2]));
    bool codec = p - name >= 2 && p[-1] == '.' && is_letter(p[-2]) && (p - name == 2 || !is_alnum(p[-3]));
    if (number_is_bounded(end) && !decimal && !codec) {
      if (n == episode) return own_number::episode;
      if (width == 3 && n == season * 100 + episode) return own_number::season_and_episode;
    }
    p = end - 1;
  }
  return own_number::none;
}

// Whether the text holds a control byte (below 0x20, or 0x7F): no real file
// name does, so such a name is not read at all.
bool has_control_byte(const char *text) {
  for (const char *p = text; *p; p++)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return true;
  return false;
}

}  // namespace

int vorn_pack_episode(const char *path, int season, int episode) {
  if (!path || !path[0] || season <= 0 || episode <= 0) return VORN_PACK_NO;
  if (has_control_byte(path) || !vorn_utf8_ok(path, strlen(path))) return VORN_PACK_NO;
  const char *name = path;
  bool special_folder = false;
  int folder_season = 0;
  for (const char *slash = strchr(path, '/'); slash; slash = strchr(name, '/')) {
    size_t n = static_cast<size_t>(slash - name);
    special_folder = special_folder || states_season_zero(name, n, true);
    int stated_here = stated_season(name, n);
    if (stated_here > 0) folder_season = stated_here;
    name = slash + 1;
  }
  char clean[k_name_room];
  copy_without_checksums(name, clean, sizeof clean);
  if (!clean[0] || is_hash_name(clean)) return VORN_PACK_NO;

  stated pair{};
  if (stated_marker_pair(clean, episode, &pair) || stated_cross(clean, episode, &pair)) {
    if (pair.season == 0 || special_folder) return VORN_PACK_NO;
    return pair.season == season && pair.has_episode ? VORN_PACK_STATED : VORN_PACK_NO;
  }
  if (special_folder || states_season_zero(clean, strlen(clean), false)) return VORN_PACK_NO;
  // A name that says nothing of its season belongs to the season its
  // folders state, else to the first.
  int own_season = stated_season(clean, strlen(clean));
  int name_season = own_season > 0 ? own_season : folder_season > 0 ? folder_season : 1;
  int s = 0, e = 0;
  if (vorn_season_episode(clean, &s, &e)) {
    if (own_season > 0 || !name_has_season(clean)) s = name_season;
    return s == season && e == episode ? VORN_PACK_IMPLIED : VORN_PACK_NO;
  }
  switch (holds_episode_number(clean, season, episode)) {
    case own_number::episode:
      return name_season == season ? VORN_PACK_IMPLIED : VORN_PACK_NO;
    case own_number::season_and_episode:
      // The run-together number names its season unless the name or a
      // folder names another.
      return name_season == season || (own_season == 0 && folder_season == 0) ? VORN_PACK_IMPLIED : VORN_PACK_NO;
    case own_number::none:
      break;
  }
  return VORN_PACK_NO;
}
