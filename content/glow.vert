#version 110
// Glow, vertex stage: the quad of the copied picture, with its texture
// coordinate.

void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
