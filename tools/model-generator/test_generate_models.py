"""Checks of the model generator: the table format, the names it gives, and its two modes."""

import contextlib
import io
import tempfile
import unittest
from pathlib import Path

import generate_models as gm

DETAIL_TABLE = """
# Every field type that the service's records use.
model SampleChild
  | A nested record.
  id                int64

model SampleRecord
  | A record with one field of every type.
  | Second comment line.
  id                int64
  count             int32
  ratio             double
  CommonLate        bool
  name              string
  Date              datetime
  photoUrls         list<string>
  MicPosition_xyz   list<int32>
  Allpass_RT        list<double>
  ArrayAngle        list<list<int32>>
  ArrayGeometry     list<list<double>>
  DSPData           SampleChild
  playbacksystems   list<SampleChild>
  MyORVANE          SampleChild   MyAccount

enum SampleKind
  | A kind written as a bare string.
  0 first
  1 second
"""


def write_tables(folder, text, name="sample.models"):
    (Path(folder) / name).write_text(text, encoding="utf-8")


class TableFormat(unittest.TestCase):
    def load(self, text):
        with tempfile.TemporaryDirectory() as folder:
            write_tables(folder, text)
            return {c.name: c for c in gm.load_tables(folder)}

    def test_every_field_type_of_the_service_records_has_its_cpp_type(self):
        record = self.load(DETAIL_TABLE)["SampleRecord"]
        types = {f.key: f.type.cpp() for f in record.fields}
        self.assertEqual(types, {
            "id": "int64_t", "count": "int32_t", "ratio": "double", "CommonLate": "bool",
            "name": "utility::string_t", "Date": "utility::datetime",
            "photoUrls": "std::vector<utility::string_t>",
            "MicPosition_xyz": "std::vector<int32_t>", "Allpass_RT": "std::vector<double>",
            "ArrayAngle": "std::vector<std::vector<int32_t>>",
            "ArrayGeometry": "std::vector<std::vector<double>>",
            "DSPData": "std::shared_ptr<SampleChild>",
            "playbacksystems": "std::vector<std::shared_ptr<SampleChild>>",
            "MyORVANE": "std::shared_ptr<SampleChild>",
        })
        self.assertEqual([f.key for f in record.fields][:3], ["id", "count", "ratio"])

    def test_accessors_and_members_are_named_after_the_keys(self):
        record = self.load(DETAIL_TABLE)["SampleRecord"]
        names = {f.key: (f.accessor, f.member, f.flag) for f in record.fields}
        self.assertEqual(names["MicPosition_xyz"], ("MicPositionXyz", "micPositionXyz", "micPositionXyzIsSet"))
        self.assertEqual(names["Allpass_RT"], ("AllpassRT", "allpassRT", "allpassRTIsSet"))
        self.assertEqual(names["DSPData"], ("DSPData", "dspData", "dspDataIsSet"))
        self.assertEqual(names["CommonLate"], ("CommonLate", "commonLate", "commonLateIsSet"))
        self.assertEqual(names["MyORVANE"], ("MyAccount", "myAccount", "myAccountIsSet"))
        self.assertEqual(gm.accessor_of("event_type"), "EventType")
        self.assertEqual(gm.member_of("CONTROL"), "control")
        self.assertEqual(gm.member_of("Default"), "default_")
        self.assertEqual(gm.member_of("Validate"), "validate_")

    def test_generated_code_visits_the_keys_in_table_order_through_the_shared_field_operations(self):
        classes = self.load(DETAIL_TABLE)
        files = gm.render(list(classes.values()), "sample")
        source = files["SampleRecord.cpp"]
        reads = [line.split('U("')[1].split('")')[0] for line in source.splitlines() if "readMember" in line]
        self.assertEqual(reads, [f.key for f in classes["SampleRecord"].fields])
        self.assertIn('#include "sample/SampleChild.h"', files["SampleRecord.h"])
        self.assertIn('#include "webapi/model/ModelBase.h"', files["SampleRecord.h"])
        self.assertIn("const std::vector<std::vector<double>>& getArrayGeometry() const;", files["SampleRecord.h"])
        self.assertIn('case 1: return U("second");', files["SampleKind.cpp"])
        self.assertTrue(all(text.startswith("// " + gm.MARKER) for text in files.values()))

    def test_mistakes_in_a_table_are_named_with_their_place(self):
        cases = {
            "model A\n  | c\n  id  integer\n": "unknown field type 'integer'",
            "model A\n  | c\n  id  Missing\n": "names 'Missing', which is no model class",
            "model A\n  | c\n  id  int32\n  id  int64\n": "names 'id' twice",
            "model A\n  id  int32\n": "needs a comment",
            "model A\n  | c\nmodel B\n  | c\n  id int32\n": "has no keys",
            "model A\n  | c\n  id int32\nmodel A\n  | c\n  id int32\n": "is defined in",
            "enum E\n  | c\n  first 0\n": "expected '<number> <text>'",
            "enum E\n  | c\n  0 first\n  1 first\n": "names a value or a text twice",
            "  id int32\n": "a key line before the first class",
            "class A\n": "expected 'model <Class>'",
            "model A\n  | c\n  id int32\nenum E\n  | c\n  0 a\nmodel B\n  | c\n  e E\n": "which is no model class",
        }
        for text, message in cases.items():
            with self.subTest(text=text), self.assertRaises(gm.TableError) as raised:
                self.load(text)
            self.assertIn(message, str(raised.exception))


class Modes(unittest.TestCase):
    def run_generator(self, tables, output, *extra):
        quiet = io.StringIO()
        with contextlib.redirect_stdout(quiet), contextlib.redirect_stderr(quiet):
            return gm.main(["--tables", str(tables), "--output", str(output), "--include-dir", "sample", *extra])

    def test_a_changed_table_makes_check_fail_and_write_change_the_class(self):
        with tempfile.TemporaryDirectory() as tables, tempfile.TemporaryDirectory() as output:
            write_tables(tables, DETAIL_TABLE)
            hand_written = Path(output) / "ModelBase.h"
            hand_written.write_text("// written by hand\n", encoding="utf-8")

            self.assertEqual(self.run_generator(tables, output, "--check"), 1)
            self.assertEqual(self.run_generator(tables, output), 0)
            self.assertEqual(self.run_generator(tables, output, "--check"), 0)
            child_before = (Path(output) / "SampleChild.h").stat().st_mtime_ns

            write_tables(tables, DETAIL_TABLE.replace("  count             int32\n", "  count             int64\n"))
            self.assertEqual(self.run_generator(tables, output, "--check"), 1)
            self.assertEqual(self.run_generator(tables, output), 0)
            self.assertIn("int64_t getCount() const;", (Path(output) / "SampleRecord.h").read_text())
            self.assertEqual((Path(output) / "SampleChild.h").stat().st_mtime_ns, child_before)

            # A class taken out of the tables loses its files; files written by hand stay.
            write_tables(tables, DETAIL_TABLE.replace("enum SampleKind", "# enum SampleKind")
                         .replace("  0 first\n  1 second\n", "").replace("  | A kind written as a bare string.\n", ""))
            self.assertEqual(self.run_generator(tables, output, "--check"), 1)
            self.assertEqual(self.run_generator(tables, output), 0)
            self.assertFalse((Path(output) / "SampleKind.h").exists())
            self.assertTrue(hand_written.exists())
            self.assertEqual(self.run_generator(tables, output, "--check"), 0)

    def test_a_table_mistake_fails_without_touching_the_output(self):
        with tempfile.TemporaryDirectory() as tables, tempfile.TemporaryDirectory() as output:
            write_tables(tables, "model A\n  | c\n  id  integer\n")
            self.assertEqual(self.run_generator(tables, output), 2)
            self.assertEqual(list(Path(output).iterdir()), [])


if __name__ == "__main__":
    unittest.main()
