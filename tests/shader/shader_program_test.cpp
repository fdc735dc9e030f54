/*
 * Builds shader programs in a real GL context from strings, archive entries and text files, and
 * checks what they draw, print and report. A typical test builds a program, binds it, sets
 * uniforms and then reads back a pixel or the uniform itself; bind has to come before setUniform,
 * because GL sets uniforms on the program in use. Console text is part of what is checked, so the
 * tests compare whole lines and their order. The driver's own log differs between machines and is
 * checked only for being there. The last test reads plain files and needs no GL.
 */
#include "shader/shader_program.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "bytes.h"
#include "console_capture.h"
#include "gl_fixture.h"
#include "temp_dir.h"

namespace {

// Passes the vertex through without any matrix, so the coordinates given to glVertex are already
// clip coordinates.
const char* kVertex =
    "void main() {\n"
    "  gl_Position = gl_Vertex;\n"
    "}\n";
// Paints everything with one uniform, so a single pixel shows whether setUniform reached the
// program.
const char* kFragment =
    "uniform vec4 tint;\n"
    "void main() {\n"
    "  gl_FragColor = tint;\n"
    "}\n";
// Uniforms of every width, each used so the linker keeps it.
const char* kUniformFragment =
    "uniform float one;\n"
    "uniform vec2 two;\n"
    "uniform vec3 three;\n"
    "uniform vec4 four;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(one + two.x + three.x + four.x, two.y + three.y + four.y,\n"
    "                      three.z + four.z, four.w);\n"
    "}\n";

// With kVertex the corners at -1 and 1 are the edges of the viewport, so any pixel can be sampled.
void drawFullScreenQuad() {
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
}

std::vector<float> uniformValue(GLhandleARB program, const char* name) {
  // GL writes as many floats as the uniform has. The rest keep -99, which is how the tests see a
  // uniform's width.
  std::vector<float> v(4, -99.0f);
  glGetUniformfvARB(program, glGetUniformLocationARB(program, name), v.data());
  return v;
}

// An archive in a temp folder holding the given entries.
struct ArchiveFixture {
  // Declared before the archive, so the folder is removed only after the archive has been
  // destroyed.
  TempDir dir;
  Archive archive;
  explicit ArchiveFixture(const std::vector<std::pair<std::string, std::string>>& entries) {
    ArchiveWriter writer;
    std::string error;
    for (const auto& e : entries) writer.add(e.first, Bytes(e.second.begin(), e.second.end()), &error);
    writer.write(dir.file("t.qvo"), &error);
    // The lines printed by open are dropped here, so the texts compared in the tests begin with
    // the build itself.
    consoleOf([&] { archive.open(dir.file("t.qvo").c_str()); });
  }
};

class ShaderProgramTest : public GlTest {};

TEST_F(ShaderProgramTest, ProgramFromSourcesDrawsWhatItsSourceSays) {
  ShaderProgram program;
  // The handle stays 0 until a build creates a program object.
  EXPECT_EQ(program.handle(), 0u);
  ASSERT_TRUE(program.buildFromSources(kVertex, kFragment));
  EXPECT_NE(program.handle(), 0u);
  program.bind();
  program.setUniform("tint", 4, 0.0, 1.0, 0.5, 1.0);
  drawFullScreenQuad();
  program.unbind();
  std::vector<std::uint8_t> pixel = readPixels(100, 100, 1, 1);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  // 0.5 * 255 is 127.5, which a driver may round to 127 or 128.
  EXPECT_NEAR(pixel[2], 128, 1);
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
}

TEST_F(ShaderProgramTest, BuildFromArchiveShowsFragmentThenVertexAndDraws) {
  ArchiveFixture fx({{"p.vert", kVertex}, {"p.frag", kFragment}});
  ShaderProgram program;
  bool ok = false;
  std::string out = consoleOf([&] { ok = program.buildFromArchive("p.vert", "p.frag", &fx.archive); });
  EXPECT_TRUE(ok);
  // Each source is extracted and printed before the next one is touched, the fragment shader first
  // although it is the second argument. The newline after each text is added by the build.
  EXPECT_EQ(out, std::string("Ladowanie pliku p.frag do pamieci zakonczone sukcesem.\n") + kFragment +
                     "\n" + "Ladowanie pliku p.vert do pamieci zakonczone sukcesem.\n" + kVertex + "\n");
  program.bind();
  program.setUniform("tint", 4, 1.0, 0.0, 0.0, 1.0);
  drawFullScreenQuad();
  program.unbind();
  EXPECT_EQ(readPixels(10, 10, 1, 1), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST_F(ShaderProgramTest, CarriageReturnsReachGlUnchanged) {
  std::string vertexWithCr = "void main() {\r\n  gl_Position = gl_Vertex;\r\n}\r\n";
  ArchiveFixture fx({{"cr.vert", vertexWithCr}, {"cr.frag", kFragment}});
  ShaderProgram program;
  consoleOf([&] { EXPECT_TRUE(program.buildFromArchive("cr.vert", "cr.frag", &fx.archive)); });
  GLhandleARB attached[2] = {0, 0};
  GLsizei count = 0;
  // Both shaders have to be still attached after linking for this to find them. GL promises no
  // order for them, so the vertex source is searched for among the two.
  glGetAttachedObjectsARB(program.handle(), 2, &count, attached);
  ASSERT_EQ(count, 2);
  std::vector<std::string> sources;
  for (GLhandleARB shader : attached) {
    char buffer[512] = {0};
    glGetShaderSourceARB(shader, sizeof buffer, nullptr, buffer);
    sources.push_back(buffer);
  }
  EXPECT_NE(std::find(sources.begin(), sources.end(), vertexWithCr), sources.end());
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(ShaderProgramTest, MissingOrEmptyEntriesGiveEmptySourcesAndAReportedFailure) {
  ArchiveFixture fx({{"empty.vert", ""}, {"p.frag", kFragment}});
  const std::string fragmentLines =
      std::string("Ladowanie pliku p.frag do pamieci zakonczone sukcesem.\n") + kFragment + "\n";
  // A missing entry is reported by both lookups the build makes of it
  // (extract and entrySize); its source is the empty text.
  struct Case {
    const char* vertex;
    // An empty entry is found and extracted, so its success line is followed by a blank line from
    // the empty text. A missing one has two not-found lines before that blank line.
    const char* vertexLines;  // what the console says about the vertex entry
    std::size_t notFoundLines;
  } cases[] = {{"empty.vert", "Ladowanie pliku empty.vert do pamieci zakonczone sukcesem.\n\n", 0},
               {"missing.vert",
                "Plik missing.vert nie zostal odnaleziony w archiwum.\n"
                "Plik missing.vert nie zostal odnaleziony w archiwum.\n\n",
                2}};
  for (const Case& c : cases) {
    ShaderProgram program;
    // Starts as true, so the false expected below must come from the build.
    bool ok = true;
    std::string out = consoleOf([&] { ok = program.buildFromArchive(c.vertex, "p.frag", &fx.archive); });
    EXPECT_FALSE(ok) << c.vertex;
    // Only the beginning is compared, as the compiler's log that follows depends on the driver.
    EXPECT_EQ(out.substr(0, fragmentLines.size() + std::strlen(c.vertexLines)),
              fragmentLines + c.vertexLines);
    EXPECT_EQ(occurrences(out, "nie zostal odnaleziony w archiwum.\n"), c.notFoundLines) << out;
    EXPECT_NE(out.find("Blad kompilacji vertex shadera:"), std::string::npos) << out;
    // The program object exists even when the build has failed, so a nonzero handle is no sign of
    // success; the return value is.
    EXPECT_NE(program.handle(), 0u);
  }
}

TEST_F(ShaderProgramTest, CompileAndLinkFailuresAreReportedWithTheirLog) {
  ShaderProgram program;
  bool ok = true;
  // A shader that does not compile does not stop the build. Linking is still tried and fails too,
  // so both headings appear.
  std::string out = consoleOf([&] { ok = program.buildFromSources(kVertex, "void main() { oops }"); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("Blad kompilacji fragment shadera:\n"), std::string::npos);
  EXPECT_NE(out.find("Blad linkowania programu:\n"), std::string::npos);
  // The link heading alone takes 26 characters, so 30 more than the compile heading means that
  // some log text must be there as well.
  EXPECT_GT(out.size(), std::string("Blad kompilacji fragment shadera:\n").size() + 30)
      << "the info log should follow the heading: " << out;

  // A good build says nothing at all.
  out = consoleOf([&] { ok = program.buildFromSources(kVertex, kFragment); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, "");
}

// Beside the Polish lines, a build that fails writes one English line on the
// error stream that names the shader and gives the driver's log on that
// line; not for an entry the archive did not give (the archive says so), and
// not for the link of a program whose shader did not compile.
TEST_F(ShaderProgramTest, AFailedBuildSaysWhichShaderInOneEnglishLine) {
  const char* kBroken = "void main() { oops }";
  // Compiles on its own, since a varying may be declared and read there. It fails only at the
  // link, because kVertex does not supply fed.
  const char* kUnfedVarying = "varying vec4 fed;\nvoid main() { gl_FragColor = fed; }\n";
  ArchiveFixture fx({{"p.vert", kVertex}, {"p.frag", kFragment}, {"bad.frag", kBroken},
                     {"unfed.frag", kUnfedVarying}, {"empty.vert", ""}});
  struct Case {
    const char* vertex;
    const char* fragment;
    const char* line;  // the start of the one English line; empty for none
    ShaderProgram::BuildResult result;
  } cases[] = {
      {"p.vert", "bad.frag", "quorvindalex: the fragment shader bad.frag does not compile: ",
       {true, false, false}},
      {"empty.vert", "p.frag", "quorvindalex: the vertex shader empty.vert does not compile: ",
       {false, true, false}},
      {"p.vert", "unfed.frag", "quorvindalex: the shaders p.vert and unfed.frag do not link: ",
       {true, true, false}},
      {"missing.vert", "p.frag", "", {false, true, false}},
      {"p.vert", "p.frag", "", {true, true, true}},
  };
  for (const Case& c : cases) {
    ShaderProgram program;
    // stderr and stdout are captured apart, so the Polish lines taken by consoleOf cannot mix with
    // the English one.
    testing::internal::CaptureStderr();
    consoleOf([&] { program.buildFromArchive(c.vertex, c.fragment, &fx.archive); });
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string name = std::string(c.vertex) + " " + c.fragment;
    if (*c.line == '\0') {
      EXPECT_EQ(errors, "") << name;
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a test for a
      // prefix.
      EXPECT_EQ(errors.rfind(c.line, 0), 0u) << name << ": " << errors;
      EXPECT_GT(errors.size(), std::strlen(c.line) + 10) << name << ": the log should follow";
      // The first newline must also be the last character, so line breaks inside the driver's log
      // may not reach the stream.
      EXPECT_EQ(errors.find('\n'), errors.size() - 1) << name << ": one line: " << errors;
    }
    EXPECT_EQ(program.lastBuild().vertexCompiled, c.result.vertexCompiled) << name;
    EXPECT_EQ(program.lastBuild().fragmentCompiled, c.result.fragmentCompiled) << name;
    EXPECT_EQ(program.lastBuild().linked, c.result.linked) << name;
  }

  // Sources handed over as text have no name to give.
  testing::internal::CaptureStderr();
  ShaderProgram program;
  consoleOf([&] { program.buildFromSources(kVertex, kBroken); });
  // With no entry name to insert, the sentence runs straight from the kind of shader to the
  // complaint.
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(
                "quorvindalex: the fragment shader does not compile: 0:", 0),
            0u);
}

TEST_F(ShaderProgramTest, BuildingTwiceGivesANewHandleAndKeepsTheOld) {
  ShaderProgram program;
  ASSERT_TRUE(program.buildFromSources(kVertex, kFragment));
  unsigned int first = program.handle();
  ASSERT_TRUE(program.buildFromSources(kVertex, kFragment));
  EXPECT_NE(program.handle(), first);
  GLint linked = 0;
  // Asking about a deleted object would raise a GL error. A second build therefore leaves the
  // earlier program alive, and a copy of its handle stays usable.
  glGetObjectParameterivARB(first, GL_OBJECT_LINK_STATUS_ARB, &linked);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the first program must still exist";
  EXPECT_EQ(linked, 1);
}

TEST_F(ShaderProgramTest, SetUniformSetsExactlyOneToFourComponents) {
  ShaderProgram program;
  ASSERT_TRUE(program.buildFromSources(kVertex, kUniformFragment));
  program.bind();
  GLhandleARB h = program.handle();
  program.setUniform("one", 1, 0.25);
  program.setUniform("two", 2, 0.5, 0.75);
  // The values are a variable argument list and are read as doubles. A float such as 0.1f survives
  // the trip to double and back unchanged, which is why the results can be compared exactly.
  program.setUniform("three", 3, 1, 2, 3);  // integers arrive as doubles too
  program.setUniform("four", 4, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_FLOAT_EQ(uniformValue(h, "one")[0], 0.25f);
  EXPECT_EQ(uniformValue(h, "two"), (std::vector<float>{0.5f, 0.75f, -99, -99}));
  EXPECT_EQ(uniformValue(h, "three"), (std::vector<float>{1, 2, 3, -99}));
  EXPECT_EQ(uniformValue(h, "four"), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  // uniformLocation holds the location from the latest setUniform, whichever uniform that was.
  EXPECT_EQ(program.uniformLocation(), glGetUniformLocationARB(h, "four"));
  program.unbind();
}

TEST_F(ShaderProgramTest, OtherCountsLookUpTheLocationButSetNothing) {
  ShaderProgram program;
  ASSERT_TRUE(program.buildFromSources(kVertex, kUniformFragment));
  program.bind();
  GLhandleARB h = program.handle();
  program.setUniform("four", 4, 1, 1, 1, 1);
  program.setUniform("two", 2, 1, 1);
  struct Case {
    const char* name;
    // The count is a float, so 2.5 can be passed. It is not cut down to 2: a count that is not
    // exactly 1, 2, 3 or 4 sets nothing.
    float count;
    int valuesPassed;
  } cases[] = {{"four", 0.0f, 4}, {"four", 5.0f, 5}, {"two", 2.5f, 3}, {"four", -1.0f, 4},
               {"four", 4.0f, 3} /* fewer values than components */};
  for (const Case& c : cases) {
    // Without this call the location could still be the right one from the round before, and the
    // check below would prove nothing.
    program.setUniform("one", 1, 0.0);  // move the stored location elsewhere
    // The number of arguments in a call is fixed when it is compiled, so each length needs its own
    // line. If a 7 turned up in a uniform later, one of these calls would have set something.
    if (c.valuesPassed == 3) program.setUniform(c.name, c.count, 7, 7, 7);
    if (c.valuesPassed == 4) program.setUniform(c.name, c.count, 7, 7, 7, 7);
    if (c.valuesPassed == 5) program.setUniform(c.name, c.count, 7, 7, 7, 7, 7);
    EXPECT_EQ(program.uniformLocation(), glGetUniformLocationARB(h, c.name)) << c.count;
  }
  EXPECT_EQ(uniformValue(h, "four"), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(uniformValue(h, "two"), (std::vector<float>{1, 1, -99, -99}));

  program.setUniform("notDeclared", 1, 5.0);
  // An unknown name gives location -1, which GL ignores without raising an error.
  EXPECT_EQ(program.uniformLocation(), -1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  program.unbind();
}

TEST_F(ShaderProgramTest, BuildFromFilesReadsTextFilesAndSaysSo) {
  TempDir dir;
  std::string vertexPath = dir.write("v.glsl", Bytes(kVertex, kVertex + std::strlen(kVertex)));
  std::string fragmentPath = dir.write("f.glsl", Bytes(kFragment, kFragment + std::strlen(kFragment)));
  ShaderProgram program;
  bool ok = false;
  std::string out = consoleOf([&] { ok = program.buildFromFiles(vertexPath.c_str(), fragmentPath.c_str()); });
  EXPECT_TRUE(ok);
  // From files the vertex shader is announced first, the reverse of the order for archive entries,
  // and the sources themselves are not printed.
  EXPECT_EQ(out, "Laduje vertex shader : " + vertexPath + "\nLaduje fragment shader : " + fragmentPath + "\n");

  // A file that cannot be read does not end the build early. The failure shows up as a vertex
  // shader that does not compile.
  out = consoleOf([&] { ok = program.buildFromFiles(dir.file("none").c_str(), fragmentPath.c_str()); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("Blad kompilacji vertex shadera:"), std::string::npos);
}

// GLEW's pointers cleared to play a driver that offers OpenGL 2.0's entry
// points without listing GL_ARB_shader_objects (the program builds and draws
// through those), and one that offers neither (everything does nothing);
// restored afterwards.
TEST_F(ShaderProgramTest, WithoutTheExtensionsEntryPointsOpenGl20sOwnOrNoneServe) {
  ArchiveFixture fx({{"p.vert", kVertex}, {"p.frag", kFragment}});
  // GLEW's function names are macros over these global pointers, so clearing one changes the call
  // for the whole process until it is put back.
  const auto savedCreate = __glewCreateProgramObjectARB;
  const auto savedUse = __glewUseProgramObjectARB;
  const auto savedLocation = __glewGetUniformLocationARB;
  const auto savedCoreCreate = __glewCreateProgram;
  for (const bool coreThere : {true, false}) {
    __glewCreateProgramObjectARB = nullptr;
    __glewUseProgramObjectARB = nullptr;
    __glewGetUniformLocationARB = nullptr;
    if (!coreThere) __glewCreateProgram = nullptr;

    ShaderProgram program, fromFile;
    // Each flag starts as the opposite of what is expected, so a build that left its flag unset
    // would be noticed.
    bool fromSources = !coreThere, fromArchive = !coreThere, fromFiles = true;
    testing::internal::CaptureStderr();
    std::string out = consoleOf([&] {
      fromSources = program.buildFromSources(kVertex, kFragment);
      fromArchive = program.buildFromArchive("p.vert", "p.frag", &fx.archive);
      program.bind();
      program.setUniform("tint", 4, 0.0, 1.0, 0.0, 1.0);
      drawFullScreenQuad();
      program.unbind();
      fromFiles = fromFile.buildFromFiles("/nonexistent.v", "/nonexistent.f");
    });
    testing::internal::GetCapturedStderr();
    const std::vector<std::uint8_t> pixel = readPixels(10, 10, 1, 1);

    // Restored before any check runs, so the GL calls in the checks below and in later tests find
    // their entry points again.
    __glewCreateProgramObjectARB = savedCreate;
    __glewUseProgramObjectARB = savedUse;
    __glewGetUniformLocationARB = savedLocation;
    __glewCreateProgram = savedCoreCreate;

    EXPECT_EQ(fromSources, coreThere);
    EXPECT_EQ(fromArchive, coreThere);
    EXPECT_FALSE(fromFiles);
    if (coreThere) {
      EXPECT_NE(program.handle(), 0u);
      EXPECT_EQ(pixel, (std::vector<std::uint8_t>{0, 255, 0, 255})) << "drawn through OpenGL 2.0's calls";
      EXPECT_NE(program.uniformLocation(), -1);
    } else {
      EXPECT_EQ(program.handle(), 0u);
      EXPECT_EQ(program.uniformLocation(), -1);
      // With no entry points at all, the builds stop before they fetch a source, so not even the
      // extraction or loading lines are printed.
      EXPECT_EQ(out, "");
    }
  }
}

TEST(ReadTextFile, TurnsCrLfIntoLfAndRefusesWhatItCannotRead) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string content;
    // Only a pair of CR and LF is shortened: the 6 bytes of "a\r\nb\r\n" become the 4 of "a\nb\n",
    // while a CR that stands alone or ends the file stays. An empty file counts as unreadable and
    // gives null, not an empty string.
    const char* expected;  // null: no text
  } cases[] = {
      {"crlf", "a\r\nb\r\n", "a\nb\n"},
      {"loneCrStays", "a\rb\r", "a\rb\r"},
      {"crAtEnd", "x\r", "x\r"},
      {"plain", "void main(){}", "void main(){}"},
      {"empty", "", nullptr},
  };
  for (const Case& c : cases) {
    std::string path = dir.write(c.label, Bytes(c.content.begin(), c.content.end()));
    char* text = readTextFile(path.c_str());
    if (c.expected) {
      ASSERT_NE(text, nullptr) << c.label;
      EXPECT_STREQ(text, c.expected) << c.label;
    } else {
      EXPECT_EQ(text, nullptr) << c.label;
    }
    // The text is allocated for the caller, who releases it with free. For the empty case this is
    // free(nullptr), which does nothing.
    std::free(text);
  }
  EXPECT_EQ(readTextFile(nullptr), nullptr);
  EXPECT_EQ(readTextFile(dir.file("missing").c_str()), nullptr);
}

}  // namespace
