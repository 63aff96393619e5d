# Flattens a JSON document into one line per string, number, true, false and null, in document
# order: its path, a tab, its value. A path joins object keys and array indexes (from 0) with dots:
# failed_commands.runs.0.lba. Strings come unescaped, a control character as a blank and one
# outside ASCII as "?"; null is the word null; an empty object or array has no line.
#
#   awk -f json-fields.awk FILE        (busybox awk will do)
#
# It reads the documents of qrxlog and qrxreport, which are valid JSON: it checks nothing, and
# relies on what valid JSON guarantees, that no string spans two lines.

BEGIN {
  depth = 0
  HEX = "0123456789abcdef"
}

# A line split at its quotes alternates between the text outside strings and a string's text; a
# quote after an odd run of backslashes belongs to the string.
{
  count = split($0, part, "\"")
  inside = 0
  text = ""
  for (k = 1; k <= count; k++) {
    if (!inside) {
      structure(part[k])
      inside = 1
    } else if (k < count && escapes_quote(part[k])) {
      text = text part[k] "\""
    } else {
      string(unescape(text part[k]))
      text = ""
      inside = 0
    }
  }
}

function escapes_quote(s) {
  return match(s, /\\+$/) && RLENGTH % 2 == 1
}

# Text between strings: brackets, commas, colons, numbers and the words true, false and null.
function structure(s,   tokens, n, t) {
  gsub(/[][{}:,]/, " & ", s)
  n = split(s, tokens, " ")
  for (t = 1; t <= n; t++) token(tokens[t])
}

function token(t) {
  if (t == "{" || t == "[") {
    depth++
    kind[depth] = t
    name[depth] = t == "[" ? 0 : ""
    want_key = t == "{"
  } else if (t == "}" || t == "]") {
    depth--
  } else if (t == ",") {
    if (kind[depth] == "[") name[depth]++
    else want_key = 1
  } else if (t != ":") {
    value(t)
  }
}

function string(s) {
  if (kind[depth] == "{" && want_key) {
    name[depth] = s
    want_key = 0
  } else {
    value(s)
  }
}

function value(v,   path, d) {
  path = name[1]
  for (d = 2; d <= depth; d++) path = path "." name[d]
  print path "\t" v
}

function unescape(s,   out, at, c) {
  out = ""
  while ((at = index(s, "\\")) > 0) {
    out = out substr(s, 1, at - 1)
    c = substr(s, at + 1, 1)
    if (c == "u") {
      out = out character(hex(substr(s, at + 2, 4)))
      s = substr(s, at + 6)
    } else {
      out = out (c ~ /[bfnrt]/ ? " " : c)
      s = substr(s, at + 2)
    }
  }
  return out s
}

function hex(digits,   n, i) {
  n = 0
  for (i = 1; i <= length(digits); i++) n = n * 16 + index(HEX, tolower(substr(digits, i, 1))) - 1
  return n
}

function character(code) {
  if (code < 32 || code == 127) return " "
  return code < 127 ? sprintf("%c", code) : "?"
}
