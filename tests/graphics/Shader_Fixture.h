// Game shaders made by the writer and read by the SHDR reader on the
// offscreen renderer, with the shader builtins registered.
#pragma once
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "Graphics_Fixture.h"
#include "script/RValue.h"

class ShaderTest : public GraphicsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads the file's SHDR chunk; false when the reader refuses it.
    bool LoadShaders(const GameDataBuilder& game);
    bool LoadShaderBytes(std::vector<uint8_t> bytes);

    // A builtin by name; numbers and texts as arguments.
    struct Arg {
        Arg(double d) : real(d) {}
        Arg(int i) : real(i) {}
        Arg(const char* s) : text(s), isText(true) {}
        Arg(std::vector<double> items) : array(std::move(items)), isArray(true) {}
        double real = 0;
        std::string text;
        bool isText = false;
        std::vector<double> array;
        bool isArray = false;
    };
    RValue Call(const char* name, std::vector<Arg> arguments = {});
    double CallReal(const char* name, std::vector<Arg> arguments = {});
    // The items of an array result (empty for any other result).
    std::vector<double> CallArray(const char* name, std::vector<Arg> arguments = {});
    // What the consoles printed since SetUp.
    static std::string& Printed();

    // Position and colour in, uniform colour u_colour out; dv_Matrices fed.
    static GameDataShader ColourShader(const std::string& name);

    std::vector<uint8_t> m_image;
    static inline std::vector<std::string> s_errors;
    static inline std::vector<std::string> s_reports;
};
