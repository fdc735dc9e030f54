#version 120
// Tone shading, vertex stage: hands the eye-space position and normal, the
// vertex colour (material diffuse, alpha = 1 - transparency) and the texture
// coordinate of unit 0 to the fragment stage.

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    vec4 position = gl_ModelViewMatrix * gl_Vertex;
    eyePosition = position.xyz / position.w;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_FrontColor = gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
